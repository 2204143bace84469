#!/usr/bin/env python3
"""Draws the installer's own art: the application icon and the wizard's side picture.

    python3 installer/resources/make_installer_art.py

Writes quivera.ico (256, 128, 48 and 32 pixels at 24 bits, 16 pixels at 8 bits) and
side_picture.png (160 x 310, 24-bit RGB) beside this script. Both files are committed;
run the script again only to change the art. Standard library only.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# The wizard paints on 2D2D2D; the picture's top blends into it.
BACKGROUND = (0x2D, 0x2D, 0x2D)
EMBER = (0xFF, 0x8A, 0x1E)
DEEP_EMBER = (0xB8, 0x2A, 0x0C)
GLYPH = (0xF4, 0xEE, 0xE4)


def lerp(a, b, t):
    return a + (b - a) * t


def mix(c1, c2, t):
    t = max(0.0, min(1.0, t))
    return tuple(lerp(a, b, t) for a, b in zip(c1, c2))


def smoothstep(e0, e1, x):
    t = max(0.0, min(1.0, (x - e0) / (e1 - e0)))
    return t * t * (3 - 2 * t)


def haze_offset(x, y, strength):
    """Horizontal shimmer of heat rising: a few drifting sine waves."""
    return strength * (math.sin(y / 6.0 + x / 23.0) + 0.5 * math.sin(y / 2.7 - x / 11.0))


def q_coverage(x, y, cx, cy, radius, thickness):
    """How much of the point lies on the letter Q: a ring and a tail to the lower right."""
    d = math.hypot(x - cx, y - cy)
    ring = 1.0 - smoothstep(thickness * 0.5 - 0.6, thickness * 0.5 + 0.6, abs(d - radius))
    # The tail: a thick segment from inside the ring out past its lower right edge.
    ax, ay = cx + radius * 0.35, cy + radius * 0.35
    bx, by = cx + radius * 1.15, cy + radius * 1.15
    vx, vy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy)))
    px, py = ax + vx * t, ay + vy * t
    tail = 1.0 - smoothstep(thickness * 0.5 - 0.6, thickness * 0.5 + 0.6, math.hypot(x - px, y - py))
    return max(ring, tail)


def side_picture_pixel(x, y, width, height):
    t = y / (height - 1)
    # Dark at the top (it meets the window's background), glowing embers at the bottom.
    base = mix(BACKGROUND, (0x21, 0x1A, 0x1A), smoothstep(0.0, 0.45, t))
    glow = math.exp(-(((x - width * 0.5) / (width * 0.65)) ** 2) - ((y - height * 1.02) / (height * 0.38)) ** 2)
    colour = mix(base, DEEP_EMBER, glow * 0.9)
    colour = mix(colour, EMBER, glow ** 2.2)
    # Bands of shimmering air, stronger towards the heat.
    wobble = haze_offset(x, y, 3.0 + 5.0 * t)
    band = 0.5 + 0.5 * math.sin((y + wobble) / 5.0)
    colour = mix(colour, (0xFF, 0xB0, 0x60), band ** 6 * 0.35 * smoothstep(0.35, 1.0, t))
    # The letter, seen through the haze.
    q = q_coverage(x + wobble * 0.6, y, width * 0.5, height * 0.36, 34.0, 9.0)
    glyph = mix(GLYPH, EMBER, smoothstep(0.25, 0.55, t))
    return mix(colour, glyph, q * 0.92)


def render(width, height, pixel, samples):
    """Supersampled picture as rows of (r, g, b) tuples of ints."""
    rows = []
    step = 1.0 / samples
    for y in range(height):
        row = []
        for x in range(width):
            r = g = b = 0.0
            for sy in range(samples):
                for sx in range(samples):
                    c = pixel(x + (sx + 0.5) * step - 0.5, y + (sy + 0.5) * step - 0.5)
                    r += c[0]
                    g += c[1]
                    b += c[2]
            n = samples * samples
            row.append(tuple(int(round(max(0.0, min(255.0, v / n)))) for v in (r, g, b)))
        rows.append(row)
    return rows


def png_bytes(rows):
    height, width = len(rows), len(rows[0])

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    raw = bytearray()
    for row in rows:
        raw.append(0)  # filter: none
        for r, g, b in row:
            raw += bytes((r, g, b))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)  # 8-bit RGB
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def icon_pixel(size):
    """The icon: a rounded ember square with a light Q; None outside the rounded corners."""
    corner = size * 0.2

    def inside(x, y):
        cx = min(max(x, corner), size - corner)
        cy = min(max(y, corner), size - corner)
        return math.hypot(x - cx, y - cy) <= corner

    def pixel(x, y):
        t = y / size
        colour = mix(EMBER, DEEP_EMBER, t)
        wobble = haze_offset(x * 64.0 / size, y * 64.0 / size, 0.9) * size / 64.0
        thickness = max(size * 0.13, 2.2)
        q = q_coverage(x + wobble, y, size * 0.47, size * 0.46, size * 0.27, thickness)
        return mix(colour, GLYPH, q)

    return inside, pixel


def icon_image(size):
    inside, pixel = icon_pixel(size)
    rows = render(size, size, pixel, 4 if size <= 48 else 2)
    mask = [[not inside(x + 0.5, y + 0.5) for x in range(size)] for y in range(size)]
    return rows, mask


def palette_8bit():
    """A fixed palette: a 6x6x6 colour cube, then 40 greys."""
    colours = [(r * 51, g * 51, b * 51) for r in range(6) for g in range(6) for b in range(6)]
    colours += [(int(i * 255 / 39),) * 3 for i in range(40)]
    return colours


def nearest(palette, colour):
    return min(range(len(palette)),
               key=lambda i: sum((palette[i][k] - colour[k]) ** 2 for k in range(3)))


def dib(rows, mask, bits):
    """An icon image: BITMAPINFOHEADER (double height), palette, colour rows, AND mask."""
    size = len(rows)
    stride = ((size * bits + 31) // 32) * 4
    mask_stride = ((size + 31) // 32) * 4
    palette = palette_8bit() if bits == 8 else []
    pixels = bytearray()
    for y in reversed(range(size)):  # bottom-up
        line = bytearray()
        for x in range(size):
            colour = (0, 0, 0) if mask[y][x] else rows[y][x]
            if bits == 8:
                line.append(nearest(palette, colour))
            else:
                line += bytes((colour[2], colour[1], colour[0]))
        line += bytes(stride - len(line))
        pixels += line
    and_mask = bytearray()
    for y in reversed(range(size)):
        line = bytearray(mask_stride)
        for x in range(size):
            if mask[y][x]:
                line[x // 8] |= 0x80 >> (x % 8)
        and_mask += line
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, bits, 0,
                         len(pixels) + len(and_mask), 0, 0, len(palette), 0)
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + colours + bytes(pixels) + bytes(and_mask)


def ico_bytes(images):
    """images: list of (size, bits, dib bytes)."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    data = b""
    for size, bits, image in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, bits,
                               len(image), offset + len(data))
        data += image
    return directory + entries + data


def main():
    picture = render(160, 310, lambda x, y: side_picture_pixel(x, y, 160, 310), 3)
    with open(os.path.join(HERE, "side_picture.png"), "wb") as f:
        f.write(png_bytes(picture))

    images = []
    for size, bits in ((256, 24), (128, 24), (48, 24), (32, 24), (16, 8)):
        rows, mask = icon_image(size)
        images.append((size, bits, dib(rows, mask, bits)))
    with open(os.path.join(HERE, "quivera.ico"), "wb") as f:
        f.write(ico_bytes(images))


if __name__ == "__main__":
    main()
