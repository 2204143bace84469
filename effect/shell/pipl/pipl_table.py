#!/usr/bin/env python3
"""The effect's property list (the host's PiPL resource), as one table.

The host reads this resource before it runs any code of the module: it tells the host
the effect's kind, name, category, entry point, version and capability flags. The
values must stay equal to effect_identity.h (a test compares them).

Binary form, little-endian:
    u16 version (0), u32 property count,
    then per property: 4-byte vendor tag, 4-byte key (both as written, in reading order),
    u32 id (0), u32 data length, data padded with zero bytes to a multiple of 4.
Data kinds: fourcc (4 characters), pstring (length byte then the characters),
cstring (characters then a zero byte), u32, version16 (u16 major, u16 minor).

Usage: pipl_table.py win64|win32 OUTPUT.pipl
"""
import struct
import sys

VENDOR = "8BIM"

# (key, kind, value); a value given as a dict differs between the builds.
PROPERTIES = [
    ("kind", "fourcc", "eFKT"),
    ("name", "pstring", "Quivera"),
    ("catg", "pstring", "Orvalen"),
    ({"win64": "8664", "win32": "wx86"}, "cstring", "PluginMain"),
    ("eVER", "u32", 0x0008001F),
    ("ePVR", "version16", (2, 0)),
    ("eSVR", "version16", {"win64": (13, 7), "win32": (12, 14)}),
    ("eINF", "u32", 0),
    ("eGLO", "u32", 0x02000604),
    ("eGL2", "u32", 0x00001488),
    ("eMNA", "pstring", "ORVALEN Quivera"),
    ("aeFL", "u32", 0),
]


def encode(kind, value):
    if kind == "fourcc":
        assert len(value) == 4
        return value.encode("ascii")
    if kind == "pstring":
        data = value.encode("ascii")
        assert len(data) < 256
        return bytes([len(data)]) + data
    if kind == "cstring":
        return value.encode("ascii") + b"\0"
    if kind == "u32":
        return struct.pack("<I", value)
    if kind == "version16":
        return struct.pack("<HH", *value)
    raise ValueError(kind)


def build(arch):
    out = bytearray(struct.pack("<HI", 0, len(PROPERTIES)))
    for key, kind, value in PROPERTIES:
        key = key[arch] if isinstance(key, dict) else key
        value = value[arch] if isinstance(value, dict) else value
        data = encode(kind, value)
        out += VENDOR.encode("ascii") + key.encode("ascii")
        out += struct.pack("<II", 0, len(data))
        out += data + b"\0" * (-len(data) % 4)
    return bytes(out)


if __name__ == "__main__":
    arch, path = sys.argv[1], sys.argv[2]
    with open(path, "wb") as f:
        f.write(build(arch))
