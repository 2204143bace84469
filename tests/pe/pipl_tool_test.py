#!/usr/bin/env python3
"""pipl_tool_test.py WINDRES: our property-list generator writes the bytes the host's own
PiPL tool makes from the same properties.

pipl_tool/quivera_win64.rrc and quivera_win32.rrc are the tool's output for the properties
of version 1.0.31 (pipl_tool/quivera.r says how they were made). windres compiles them as
resource scripts; their PiPL bytes must equal what pipl_table.py makes of the same
properties, for both architectures.
"""
import os
import re
import struct
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "effect", "shell", "pipl"))
import pipl_table  # noqa: E402

# What quivera.r gave the tool.
PROPERTIES_1_0_31 = {
    "name": "Quivera",
    "category": "Orvalen",
    "match_name": "ORVALEN Quivera",
    "out_flags": "0x02000204",
    "out_flags2": {"win64": "0x08001488", "win32": "0x1488"},
    "effect_spec_version": {"win64": [13, 28], "win32": [12, 14]},
}


def resources_of_res_file(data):
    """(type, name, bytes) of every resource in a .res file."""
    def ident(at):
        if struct.unpack_from("<H", data, at)[0] == 0xFFFF:
            return struct.unpack_from("<H", data, at + 2)[0], at + 4
        end = at
        while struct.unpack_from("<H", data, end)[0]:
            end += 2
        return data[at:end].decode("utf-16-le"), end + 2

    at, found = 0, []
    while at < len(data):
        size, header = struct.unpack_from("<II", data, at)
        kind, after = ident(at + 8)
        name, _ = ident(after)
        found.append((kind, name, data[at + header:at + header + size]))
        at += header + size
        at += -at % 4
    return found


def tool_bytes(windres, rrc):
    with open(rrc, encoding="ascii", newline="") as f:
        script = f.read()
    # Microsoft's resource compiler takes "4L\n 524319L," as two values; windres needs the
    # comma the tool leaves out between a length and the value after it.
    script = re.sub(r"(\d+L)(\s*\r?\n\s*-?\d)", r"\1,\2", script)
    # The tool's two helper macros (kept out of the stored output with its comments): a
    # 32-bit value as two 16-bit words, low word first.
    script = ("#define RSCL32(a,b,c,d) 0x ## c ## d, 0x ## a ## b\n"
              "#define RSCS32(a) a, 0x0\n") + script
    with tempfile.TemporaryDirectory() as scratch:
        rc = os.path.join(scratch, "pipl.rc")
        res = os.path.join(scratch, "pipl.res")
        with open(rc, "w", encoding="ascii", newline="") as f:
            f.write(script)
        subprocess.run([windres, "-i", rc, "-O", "res", "-o", res], check=True)
        with open(res, "rb") as f:
            data = f.read()
    pipls = [(n, b) for t, n, b in resources_of_res_file(data) if t == "PIPL"]
    assert len(pipls) == 1 and pipls[0][0] == 16000, pipls
    return pipls[0][1]


def main():
    windres = sys.argv[1]
    failed = False
    for arch in ("win64", "win32"):
        tool = tool_bytes(windres, os.path.join(HERE, "pipl_tool", "quivera_%s.rrc" % arch))
        ours = pipl_table.build(PROPERTIES_1_0_31, (1, 0, 31), arch)
        if ours != tool:
            failed = True
            print("%s: our %d bytes differ from the tool's %d" % (arch, len(ours), len(tool)))
            for at in range(0, max(len(ours), len(tool)), 16):
                a, b = ours[at:at + 16], tool[at:at + 16]
                if a != b:
                    print("  %04x ours %s\n       tool %s" % (at, a.hex(" "), b.hex(" ")))
        else:
            print("ok: %s, %d bytes as the PiPL tool writes them" % (arch, len(ours)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
