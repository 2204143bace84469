#!/usr/bin/env python3
"""Small 16-bit RGBA test pictures with gradients, detail and partial alpha.

Usage: make_fixture.py picture|mask OUTPUT.png WIDTH HEIGHT
"""
import math
import struct
import sys
import zlib


def write_png16(path, width, height, pixel):
    rows = []
    for y in range(height):
        row = bytearray(b"\0")
        for x in range(width):
            for v in pixel(x, y):
                row += struct.pack(">H", max(0, min(65535, int(v))))
        rows.append(bytes(row))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 16, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(b"".join(rows), 9)))
        f.write(chunk(b"IEND", b""))


def picture(x, y, w, h):
    r = 65535 * x / max(1, w - 1)
    g = 65535 * y / max(1, h - 1)
    b = 65535 * (0.5 + 0.5 * math.sin(x * 0.7) * math.cos(y * 0.5))
    checker = 20000 if (x // 4 + y // 4) % 2 else 0
    a = 65535 if x < w * 3 // 4 else 65535 * (w - x) / (w / 4)  # fades out on the right
    return (r, g, min(65535, b + checker), a)


def mask(x, y, w, h):
    lum = 65535 * (0.5 + 0.5 * math.cos(x / w * 6.28))
    a = 65535 * y / max(1, h - 1)
    return (lum, lum * 0.8, lum * 0.3, a)


if __name__ == "__main__":
    kind, out, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    shape = picture if kind == "picture" else mask
    write_png16(out, w, h, lambda x, y: shape(x, y, w, h))
