#!/usr/bin/env python3
"""pipl_test.py MODULE win64|win32 VERSION IDENTITY_JSON: the built module's property list,
read from the file the way the compositing host reads it on Windows, holds the twelve
properties of the effect with their values.

The host's format: the 16-bit word 1, the 32-bit list version 0, the 32-bit property count;
per property the vendor and the key as little-endian 32-bit integers (so '8BIM' lies in the
file as "MIB8"), a 32-bit id 0, the 32-bit length, the data padded with zeros to a multiple
of 4; strings count their padding, the 16-bit info flags do not.
"""
import json
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pe_resources  # noqa: E402


def code(file_bytes):
    """A code as the host reads it: the file holds the integer little-endian."""
    return struct.pack(">I", struct.unpack("<I", file_bytes)[0]).decode("ascii")


def read_list(data):
    first, version, count = struct.unpack_from("<HII", data, 0)
    assert first == 1, "first word %d, the host's format starts with 1" % first
    assert version == 0, "list version %d" % version
    at, properties = 10, []
    for _ in range(count):
        vendor, key = code(data[at:at + 4]), code(data[at + 4:at + 8])
        ident, length = struct.unpack_from("<II", data, at + 8)
        assert ident == 0, "id %d" % ident
        body = data[at + 16:at + 16 + length]
        assert len(body) == length, "%s runs past the end" % key
        padding = -length % 4
        assert data[at + 16 + length:at + 16 + length + padding] == b"\0" * padding
        properties.append((vendor, key, body))
        at += 16 + length + padding
    assert at == len(data), "%d bytes after the last property" % (len(data) - at)
    return properties


def pascal(text):
    """A length byte and the characters, padded to 4 bytes: the length counts the padding."""
    raw = bytes([len(text)]) + text.encode("ascii")
    return raw + b"\0" * (-len(raw) % 4)


def main():
    module, arch, version, identity_path = sys.argv[1:5]
    with open(identity_path, encoding="utf-8") as f:
        identity = json.load(f)
    major, minor, build = (int(p) for p in version.split("."))
    with open(module, "rb") as f:
        data = f.read()

    found = pe_resources.find(data, "PIPL", 16000)
    assert found, "no PIPL 16000 in %s" % module
    assert found.language == 0x409, "language 0x%x, not US English" % found.language
    properties = read_list(data[found.offset:found.offset + found.size])

    def u32(v):
        return struct.pack("<I", v)

    entry = b"PluginMain\0"
    expected = [
        ("kind", b"TKFe"),  # 'eFKT' as an integer
        ("name", pascal(identity["name"])),
        ("catg", pascal(identity["category"])),
        ({"win64": "8664", "win32": "wx86"}[arch], entry + b"\0" * (-len(entry) % 4)),
        # The host's packed version: the major's low 3 bits at 19, its high bits at 26.
        ("eVER", u32((major >> 3) << 26 | (major & 7) << 19 | minor << 15 | build)),
        ("ePVR", struct.pack("<HH", 2, 0)),
        ("eSVR", struct.pack("<HH", *identity["effect_spec_version"][arch])),
        ("eINF", struct.pack("<H", 0)),
        ("eGLO", u32(int(identity["out_flags"], 16))),
        ("eGL2", u32(int(identity["out_flags2"][arch], 16))),
        ("eMNA", pascal(identity["match_name"])),
        ("aeFL", u32(0)),
    ]
    got = [(k, v) for _, k, v in properties]

    # Facts of the host's SDK, held without the identity table: the list must not call the
    # effect pixel-independent (PF_OutFlag_PIX_INDEPENDENT, 1 << 10), since every output
    # pixel reads pixels around it; the 64-bit build declares threaded rendering
    # (PF_OutFlag2_SUPPORTS_THREADED_RENDERING, 1 << 27), which the host honours only from
    # effect version 13.25 on; the 32-bit build keeps the flags of its hosts' days.
    values = dict(got)
    out_flags = struct.unpack("<I", values["eGLO"])[0]
    out_flags2 = struct.unpack("<I", values["eGL2"])[0]
    version = struct.unpack("<HH", values["eSVR"])
    assert out_flags == 0x02000204 and not out_flags & (1 << 10), "eGLO 0x%08X" % out_flags
    if arch == "win64":
        assert out_flags2 == 0x08001488 and out_flags2 & (1 << 27), "eGL2 0x%08X" % out_flags2
        assert version == (13, 28) and version >= (13, 25), "eSVR %d.%d" % version
    else:
        assert out_flags2 == 0x1488, "eGL2 0x%08X" % out_flags2
        assert version == (12, 14), "eSVR %d.%d" % version

    assert [v for v, _, _ in properties] == ["8BIM"] * len(properties), properties
    if got != expected:
        for e, g in zip(expected + [None] * len(got), got + [None] * len(expected)):
            if e != g:
                print("expected %r\n     got %r" % (e, g))
        return 1
    print("ok: %s (%s) lists %d properties in the host's format"
          % (os.path.basename(module), arch, len(got)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
