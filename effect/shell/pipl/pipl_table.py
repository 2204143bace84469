#!/usr/bin/env python3
"""The effect's property list (the host's PiPL resource), as one table.

The host reads this resource before it runs any code of the module: the effect's kind,
name, category, entry point, version and capability flags. The values come from the
effect's identity (effect/shell/identity.json) and the project version.

The bytes are those the host's PiPL tool writes on Windows, all integers little-endian:
    u16 1, u32 PiPL version 0, u32 property count,
    then per property: u32 vendor, u32 key, u32 id 0, u32 length, the data padded with
    zero bytes to a multiple of 4.
Vendor, key and four-character values are 32-bit integers ('8BIM' is 0x3842494D), so their
bytes appear reversed in the file ("MIB8"). Strings count their padding in the length; the
16-bit info flags count only their two bytes.

Usage: pipl_table.py --identity identity.json --version 1.0.31 --arch win64|win32 OUTPUT
"""
import argparse
import json
import struct

VENDOR = "8BIM"
ENTRY_POINT = "PluginMain"  # the name plugin_main.cpp exports
ENTRY_KEYS = {"win64": "8664", "win32": "wx86"}


def packed_version(major, minor, build, bugfix=0, stage=0):
    """The host's packed version (its PF_VERSION): stage 0 is 'develop'."""
    assert 0 <= major < 128 and 0 <= minor < 16 and 0 <= bugfix < 16 and 0 <= stage < 4
    assert 0 <= build < 512
    return ((major >> 3) << 26 | (major & 7) << 19 | minor << 15 | bugfix << 11 | stage << 9
            | build)


def properties(identity, version, arch):
    """(key, kind, value) in the order the host lists them."""
    major, minor, build = version
    return [
        ("kind", "fourcc", "eFKT"),
        ("name", "pstring", identity["name"]),
        ("catg", "pstring", identity["category"]),
        (ENTRY_KEYS[arch], "cstring", ENTRY_POINT),
        ("eVER", "long", packed_version(major, minor, build)),
        ("ePVR", "two_shorts", (2, 0)),
        ("eSVR", "two_shorts", tuple(identity["effect_spec_version"][arch])),
        ("eINF", "short", 0),
        ("eGLO", "long", int(identity["out_flags"], 16)),
        ("eGL2", "long", int(identity["out_flags2"][arch], 16)),
        ("eMNA", "pstring", identity["match_name"]),
        ("aeFL", "long", 0),
    ]


def fourcc(code):
    assert len(code) == 4
    return struct.unpack(">I", code.encode("ascii"))[0]


def padded(data):
    return data + b"\0" * (-len(data) % 4)


def encode(kind, value):
    """(data with its padding, the length the property states)."""
    if kind == "fourcc":
        data = struct.pack("<I", fourcc(value))
    elif kind == "long":
        data = struct.pack("<I", value)
    elif kind == "two_shorts":
        data = struct.pack("<HH", *value)
    elif kind == "short":
        return padded(struct.pack("<H", value)), 2
    elif kind == "pstring":
        text = value.encode("ascii")
        assert len(text) < 256
        data = padded(bytes([len(text)]) + text)
    elif kind == "cstring":
        data = padded(value.encode("ascii") + b"\0")
    else:
        raise ValueError(kind)
    return data, len(data)


def build(identity, version, arch):
    table = properties(identity, version, arch)
    out = bytearray(struct.pack("<HII", 1, 0, len(table)))
    for key, kind, value in table:
        data, length = encode(kind, value)
        out += struct.pack("<IIII", fourcc(VENDOR), fourcc(key), 0, length) + data
    return bytes(out)


def parse_version(text):
    parts = tuple(int(p) for p in text.split("."))
    assert len(parts) == 3, "version MAJOR.MINOR.BUILD"
    return parts


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--identity", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--arch", required=True, choices=sorted(ENTRY_KEYS))
    parser.add_argument("output")
    args = parser.parse_args()
    with open(args.identity, encoding="utf-8") as f:
        identity = json.load(f)
    with open(args.output, "wb") as f:
        f.write(build(identity, parse_version(args.version), args.arch))
