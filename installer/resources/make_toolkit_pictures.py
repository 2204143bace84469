#!/usr/bin/env python3
"""Draws the toolkit's control pictures and writes them as 24-bit RGB PNG files.

  check_box.png   28 x 14: two 14 x 14 cells, left the unchecked box (grey), right the
                  checked box (blue, white tick)
  combo_box.png  110 x 17: the closed combo box, a light grey field in a dark frame with
                  a dark button on the right carrying a small white downward arrow

Standard library only (zlib + struct), so the pictures can be regenerated anywhere:
  python3 installer/resources/make_toolkit_pictures.py
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def rgb(value):
    return ((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF)


class Canvas:
    def __init__(self, width, height, colour):
        self.width = width
        self.height = height
        self.pixels = [[rgb(colour)] * width for _ in range(height)]

    def put(self, x, y, colour):
        if 0 <= x < self.width and 0 <= y < self.height:
            self.pixels[y][x] = rgb(colour)

    def fill(self, x, y, w, h, colour):
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                self.put(xx, yy, colour)

    def frame(self, x, y, w, h, colour):
        for xx in range(x, x + w):
            self.put(xx, y, colour)
            self.put(xx, y + h - 1, colour)
        for yy in range(y, y + h):
            self.put(x, yy, colour)
            self.put(x + w - 1, yy, colour)

    def png(self):
        raw = b"".join(b"\x00" + bytes(c for p in row for c in p) for row in self.pixels)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

        header = struct.pack(">IIBBBBB", self.width, self.height, 8, 2, 0, 0, 0)
        return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
                chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


# Colours the GUI tests also know: keep them in step with tests/installer.
CHECK_FRAME = 0x8A8C90
CHECK_FACE = 0x4A4C50
CHECK_FACE_TOP = 0x56585C
CHECKED_FRAME = 0x1C5FA8
CHECKED_FACE = 0x2F80D8
CHECKED_FACE_TOP = 0x3C8CE2
TICK = 0xFFFFFF


def check_box():
    c = Canvas(28, 14, 0x2D2D2D)
    # Unchecked: a grey box with a slightly lighter upper half.
    c.frame(0, 0, 14, 14, CHECK_FRAME)
    c.fill(1, 1, 12, 12, CHECK_FACE)
    c.fill(1, 1, 12, 5, CHECK_FACE_TOP)
    # Checked: a blue box with a white tick.
    c.frame(14, 0, 14, 14, CHECKED_FRAME)
    c.fill(15, 1, 12, 12, CHECKED_FACE)
    c.fill(15, 1, 12, 5, CHECKED_FACE_TOP)
    tick = [(3, 7), (4, 8), (5, 9), (6, 8), (7, 7), (8, 6), (9, 5), (10, 4)]
    for x, y in tick:
        c.put(14 + x, y, TICK)
        c.put(14 + x, y + 1, TICK)
    return c


COMBO_FRAME = 0x2A2B2E
COMBO_FIELD = 0xCAC8C8
COMBO_BUTTON = 0x3A3C41
COMBO_ARROW = 0xFFFFFF


def combo_box():
    c = Canvas(110, 17, COMBO_FIELD)
    c.frame(0, 0, 110, 17, COMBO_FRAME)
    # The field's inner shadow along its top and left edge.
    c.fill(1, 1, 92, 1, 0xB4B2B2)
    c.fill(1, 1, 1, 15, 0xB4B2B2)
    # The button: 16 pixels on the right, separated from the field by the frame colour.
    c.fill(93, 1, 1, 15, COMBO_FRAME)
    c.fill(94, 1, 15, 15, COMBO_BUTTON)
    for row, half in enumerate((3, 2, 1, 0)):
        c.fill(101 - half, 7 + row, 2 * half + 1, 1, COMBO_ARROW)
    return c


def main():
    for name, canvas in (("check_box.png", check_box()), ("combo_box.png", combo_box())):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(canvas.png())


if __name__ == "__main__":
    main()
