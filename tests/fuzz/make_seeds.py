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
    write("frame", "float-specials-half", frame(
        2, 10, 10, ds=((1, 2), (1, 2)), params=params(pattern=2, clip=0, distortion=160),
        pixels=nan))
    write("frame", "odd-output-padding", frame(1, 6, 4, out_pad=3, params=params(), pixels=noise))
    write("frame", "noise-pattern-origin", frame(
        0, 14, 6, host_rect=(-5, -3, 20, 12), time=123456, step=100, scale=2997,
        params=params(render=3, clip=0, offset=(-65536 * 40, 65536 * 7)), pixels=noise))
    write("frame", "heat-only-aspect", frame(
        2, 9, 13, in_pad=4, aspect=(3, 4), params=params(render=2, heat=255, softness=255),
        pixels=noise))
    write("frame", "empty-layer", frame(0, 0, 0, host_rect=(0, 0, 8, 8), params=params(clip=0)))


if __name__ == "__main__":
    targets = set(sys.argv[1:]) or {"frame"}
    if "frame" in targets:
        frames()
