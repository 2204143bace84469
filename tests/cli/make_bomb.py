#!/usr/bin/env python3
"""Pictures that claim or inflate to far more than their files hold.

Usage: make_bomb.py KIND OUTPUT
  png-header   a 16-bit RGBA PNG header claiming 100000 x 100000 pixels, one byte of data
  png-stride   2^26 x 1 pixels of 16-bit RGBA (64 bits a pixel: the row stride is 2^29
               bytes, which wrapped in 32-bit size arithmetic), one byte of data
  png-long     a valid 2^28 x 1 grey PNG of zeros (about 260 KB)
  png-wide     a valid 9000 x 9000 RGBA PNG of zeros (about 315 KB; 1.2 GiB as floats,
               under the 2 GiB a 32-bit program can address, but not as one piece)
  tiff-header  a float RGBA TIFF header claiming 16384 x 16384 pixels, one strip of data
"""
import struct
import sys
import zlib


def png(width, height, depth, colour, data_chunks):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    out = b"\x89PNG\r\n\x1a\n"
    out += chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0))
    out += chunk(b"IDAT", b"".join(data_chunks))
    return out + chunk(b"IEND", b"")


def zeros_stream(total):
    packer = zlib.compressobj(9)
    block = bytes(1 << 20)
    while total > 0:
        n = min(total, len(block))
        yield packer.compress(block[:n])
        total -= n
    yield packer.flush()


def tiff_header():
    width = height = 16384
    strip = bytes(1024)
    entries = [  # tag, type, count, value
        (256, 4, 1, width), (257, 4, 1, height), (258, 3, 4, None), (259, 3, 1, 1),
        (262, 3, 1, 2), (273, 4, 1, None), (277, 3, 1, 4), (278, 4, 1, 1),
        (279, 4, 1, len(strip)), (284, 3, 1, 1), (338, 3, 1, 2), (339, 3, 4, None),
    ]
    ifd_at = 8
    extra_at = ifd_at + 2 + 12 * len(entries) + 4
    bits_at, format_at, strip_at = extra_at, extra_at + 8, extra_at + 16
    ifd = struct.pack("<H", len(entries))
    for tag, kind, count, value in entries:
        if tag == 258:
            value = bits_at
        elif tag == 339:
            value = format_at
        elif tag == 273:
            value = strip_at
        if kind == 3 and count == 1:
            ifd += struct.pack("<HHIHH", tag, kind, count, value, 0)
        else:
            ifd += struct.pack("<HHII", tag, kind, count, value)
    ifd += struct.pack("<I", 0)
    return (b"II*\0" + struct.pack("<I", ifd_at) + ifd + struct.pack("<4H", 32, 32, 32, 32)
            + struct.pack("<4H", 3, 3, 3, 3) + strip)


if __name__ == "__main__":
    kind, out = sys.argv[1], sys.argv[2]
    one_row = [zlib.compress(b"\0")]
    data = {
        "png-header": lambda: png(100000, 100000, 16, 6, one_row),
        "png-stride": lambda: png(1 << 26, 1, 16, 6, one_row),
        "png-long": lambda: png(1 << 28, 1, 8, 0, zeros_stream((1 << 28) + 1)),
        "png-wide": lambda: png(9000, 9000, 8, 6, zeros_stream((9000 * 4 + 1) * 9000)),
        "tiff-header": tiff_header,
    }[kind]()
    with open(out, "wb") as f:
        f.write(data)
