#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (tests/fuzz/corpus/<target>/).

The seeds are starting points only: each describes one ordinary case the fuzzer then
varies. Run it again after changing a target's input layout."""
import os
import random
import struct
import sys
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- frame: see the layout read by frame_fuzz.cpp -----------------------------------

def frame(depth, width, height, in_pad=0, mask=None, ds=((1, 1), (1, 1)), aspect=(1, 1),
          out_pad=0, host_rect=None, time=0, step=1, scale=24, params=b"", pixels=b""):
    b = bytearray([depth, width, height, in_pad])
    mw, mh = mask if mask else (0, 0)
    b += bytes([1 if mask else 0, mw, mh])
    for num, den in (ds[0], ds[1], aspect):
        b += bytes([num - 1, den - 1])
    b += bytes([out_pad])
    if host_rect:
        b += bytes([0]) + struct.pack("<4b", *host_rect)
    else:
        b += bytes([1])
    b += struct.pack("<iBH", time, step - 1, scale)
    return bytes(b) + params + pixels


def params(pattern=0, distortion=120, heat=140, bias=200, scale=150, speed=150,
           softness=140, offset=(0, 0), complexity=150, gamma=160, aspect=128,
           override=1, wind=128, direction=0, mask_mode=0, clip=1, render=0):
    # Declaration order of the effect's parameters (groups and the layer read nothing).
    return (bytes([pattern, distortion, heat, bias, scale, speed, softness])
            + struct.pack("<ii", offset[0], offset[1])
            + bytes([complexity, gamma, aspect, override, wind]) + struct.pack("<i", direction)
            + bytes([mask_mode, clip, render]))


def frames():
    rng = random.Random(13)
    noise = bytes(rng.randrange(256) for _ in range(600))
    write("frame", "plain-8bit", frame(0, 12, 9, params=params(), pixels=noise))
    write("frame", "grown-16bit-mask", frame(
        1, 16, 10, mask=(7, 5), params=params(pattern=1, clip=0, mask_mode=1), pixels=noise))
    nan = bytes([240, 241, 242, 243, 10, 200, 244, 247]) * 40
    write("frame", "float-nan-inf-half", frame(
        2, 10, 10, ds=((1, 2), (1, 2)), params=params(pattern=2, clip=0, distortion=160),
        pixels=nan))
    write("frame", "odd-output-padding", frame(1, 6, 4, out_pad=3, params=params(), pixels=noise))
    write("frame", "noise-pattern-origin", frame(
        0, 14, 6, host_rect=(-5, -3, 20, 12), time=123456, step=100, scale=2997,
        params=params(render=3, clip=0, offset=(-65536 * 40, 65536 * 7)), pixels=noise))
    write("frame", "heat-only-pixel-ratio", frame(
        2, 9, 13, in_pad=4, aspect=(3, 4), params=params(render=2, heat=255, softness=255),
        pixels=noise))
    write("frame", "empty-layer", frame(0, 0, 0, host_rect=(0, 0, 8, 8), params=params(clip=0)))


# ---- png: small pictures of every colour type and depth, rows with every filter -------

def filtered(raw_rows, bpp):
    """Rows filtered with types 0 to 4 in turn, as an encoder may choose them."""
    out, prev = bytearray(), bytes(len(raw_rows[0]))
    for y, row in enumerate(raw_rows):
        kind = y % 5
        line = bytearray([kind])
        for i, v in enumerate(row):
            a = row[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            else:
                pred = [0, a, b, (a + b) // 2][kind]
            line.append((v - pred) & 255)
        out += line
        prev = row
    return bytes(out)


def png_file(width, height, depth, colour, rows, extra=b""):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0))
            + extra + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def pngs():
    rng = random.Random(7)
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}
    for colour, depth in [(0, 1), (0, 2), (0, 4), (0, 8), (0, 16), (2, 8), (2, 16), (3, 4),
                          (3, 8), (4, 8), (4, 16), (6, 8), (6, 16)]:
        width, height = 7, 6
        row_bytes = (width * channels[colour] * depth + 7) // 8
        bpp = max(1, channels[colour] * depth // 8)
        raw = [bytes(rng.randrange(256) for _ in range(row_bytes)) for _ in range(height)]
        extra = b""
        if colour == 3:
            def chunk(kind, body):
                return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
            entries = 1 << depth
            extra = (chunk(b"PLTE", bytes(rng.randrange(256) for _ in range(3 * entries)))
                     + chunk(b"tRNS", bytes(rng.randrange(256) for _ in range(entries // 2))))
        write("png", "colour%d-depth%d" % (colour, depth),
              png_file(width, height, depth, colour, filtered(raw, bpp), extra))


# ---- cli: command lines, one argument per zero-separated string ------------------------

def clis():
    lines = {
        "render": ["--input", "in.png", "--output", "out.####.png", "--frames", "3", "--fps",
                   "29.97", "--start", "-2.5", "--depth", "16", "--downsample", "1/2,1/4",
                   "--pixel-aspect", "10/11", "--max-memory", "512M", "--quiet"],
        "params": ["--list-params", "--param", "Distortion Amount=20", "--param",
                   "Noise Pattern=Smoke", "--param", "Noise Offset=-12.5,40", "--param",
                   "Clip Bounds=off", "--param", "Wind Direction=-45", "--param", "Render=4"],
        "testing": ["--input", "a", "--output", "b", "--refuse-checkout", "input-layer",
                    "--omit-layer", "mask", "--row-padding", "7", "--inject-host-fault",
                    "handled", "--plugin", "x.so"],
        "refused": ["--frames", "0", "--param", "Heat Bias=2", "--bogus"],
        "jobs": ["--input", "shot.%04d.exr", "--output", "out.####.exr", "--first-frame",
                 "1001", "--jobs", "4"],
    }
    for name, args in lines.items():
        write("cli", name, "\0".join(args).encode())


# ---- pipl: the effect's own property lists, and a damaged one --------------------------

def pipls():
    import subprocess
    root = os.path.join(HERE, "..", "..")
    table = os.path.join(root, "effect", "shell", "pipl", "pipl_table.py")
    identity = os.path.join(root, "effect", "shell", "identity.json")
    lists = {}
    for arch in ("win64", "win32"):
        out = os.path.join(HERE, "corpus", "pipl", "quivera-" + arch)
        os.makedirs(os.path.dirname(out), exist_ok=True)
        subprocess.run([sys.executable, table, "--identity", identity, "--version", "1.0.0",
                        "--arch", arch, out], check=True)
        with open(out, "rb") as f:
            lists[arch] = f.read()
    data = bytearray(lists["win64"])
    struct.pack_into("<I", data, 6, 200)  # a property count beyond the bytes
    write("pipl", "count-beyond-the-end", bytes(data))


if __name__ == "__main__":
    targets = set(sys.argv[1:]) or {"frame", "png", "cli", "pipl"}
    if "pipl" in targets:
        pipls()
    if "frame" in targets:
        frames()
    if "png" in targets:
        pngs()
    if "cli" in targets:
        clis()
