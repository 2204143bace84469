#!/usr/bin/env python3
"""Draws the demo scene: a desert road running to the horizon under a hot sky, with
details the haze can bend (poles, lane marks, distant hills). Standard library only.

Usage: make_sample_image.py OUTPUT.png [WIDTH HEIGHT] [--mask MASK.png]
The mask is a luminance picture: white where the air above the road shimmers most (a
band at the horizon and the road itself), fading to black in the sky and the foreground.
"""
import math
import struct
import sys
import zlib


def png(path, width, height, rows):
    raw = b"".join(b"\0" + bytes(row) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def hash01(x, y):
    h = (x * 374761393 + y * 668265263) & 0xFFFFFFFF
    h = ((h ^ (h >> 13)) * 1274126177) & 0xFFFFFFFF
    return (h & 0xFFFF) / 65535.0


def scene(width, height):
    horizon = int(height * 0.52)
    vx = width * 0.5  # vanishing point
    sky_top, sky_low = (38, 86, 170), (246, 214, 170)
    sand_far, sand_near = (214, 178, 128), (184, 132, 82)
    rows = []
    for y in range(height):
        row = bytearray()
        for x in range(width):
            if y < horizon:
                t = y / horizon
                c = mix(sky_top, sky_low, t ** 1.6)
                # The sun, low and to the right.
                d = math.hypot(x - width * 0.78, y - horizon * 0.55) / (height * 0.09)
                if d < 1:
                    c = mix(c, (255, 250, 225), 1.0)
                elif d < 3:
                    c = mix(c, (255, 236, 190), (3 - d) / 2 * 0.55)
                # Distant hills.
                hill = horizon - height * (0.045 + 0.03 * math.sin(x / width * 7.1) +
                                           0.018 * math.sin(x / width * 23.0 + 1.3))
                if y > hill:
                    c = mix((150, 118, 112), (176, 140, 120), (y - hill) / max(1.0, horizon - hill))
            else:
                depth = (y - horizon) / (height - horizon)  # 0 at the horizon, 1 at the bottom
                c = mix(sand_far, sand_near, depth)
                grain = hash01(x, y) - 0.5
                c = tuple(v + grain * 18 * (0.3 + depth) for v in c)
                half_road = width * (0.02 + 0.55 * depth)
                dx = abs(x - vx)
                if dx < half_road:
                    c = mix((96, 92, 92), (70, 68, 70), depth)
                    c = tuple(v + grain * 10 for v in c)
                    edge = half_road * 0.93
                    if edge < dx < half_road * 0.97:
                        c = (236, 230, 212)
                    # Dashed centre line, dashes shrinking toward the horizon.
                    z = 1.0 / max(depth, 0.02)
                    if dx < half_road * 0.018 + 0.5 and int(z * 1.7) % 2 == 0:
                        c = (246, 204, 72)
            # Telephone poles along the left side of the road.
            for k in range(1, 9):
                depth_k = 1.0 / (1.0 + k * 0.9)
                py = horizon + (height - horizon) * depth_k
                px = vx - width * (0.03 + 0.75 * depth_k)
                pole_h = height * 0.55 * depth_k
                pole_w = max(1.0, width * 0.006 * depth_k * 2)
                if abs(x - px) < pole_w and py - pole_h < y < py:
                    c = (58, 44, 38)
                if abs(y - (py - pole_h * 0.92)) < max(1.0, pole_w * 0.6) and abs(x - px) < pole_w * 6:
                    c = (58, 44, 38)
            row += bytes(max(0, min(255, int(round(v)))) for v in c) + b"\xff"
        rows.append(row)
    return rows


def haze_mask(width, height):
    horizon = height * 0.52
    rows = []
    for y in range(height):
        row = bytearray()
        # Strongest just above and below the horizon, where the hot air lies on the road.
        band = math.exp(-((y - horizon) / (height * 0.16)) ** 2)
        for x in range(width):
            road = max(0.0, 1.0 - abs(x - width * 0.5) / (width * 0.6)) if y > horizon else 0.0
            v = int(round(255 * min(1.0, band + 0.35 * road * band)))
            row += bytes((v, v, v, 255))
        rows.append(row)
    return rows


if __name__ == "__main__":
    args = sys.argv[1:]
    mask_path = None
    if "--mask" in args:
        i = args.index("--mask")
        mask_path = args[i + 1]
        del args[i:i + 2]
    out = args[0]
    w = int(args[1]) if len(args) > 1 else 960
    h = int(args[2]) if len(args) > 2 else 540
    png(out, w, h, scene(w, h))
    if mask_path:
        png(mask_path, w, h, haze_mask(w, h))
