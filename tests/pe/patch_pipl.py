#!/usr/bin/env python3
"""patch_pipl.py MODULE OUTPUT CASE: a copy of a built module whose property list (PIPL
16000) is changed in one way the compositing host refuses. The module's code is untouched.

CASE:
  old-layout   the list as this module once carried it: the word 0, the count, codes in
               reading order (the host reads list version 12 and a nonsense count)
  no-pipl      no PIPL resource at all (its type renamed)
  not-effect   kind 'AEgx' instead of 'eFKT'
  entry-point  an entry-point name the module does not export
  version      eVER one more than the module answers at global setup
  flags        eGLO without PF_OutFlag_I_EXPAND_BUFFER, which the module answers
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pe_resources  # noqa: E402


def properties(pipl):
    """(offset of the property in the list, key as text, offset of its data, length)."""
    count = struct.unpack_from("<I", pipl, 6)[0]
    at, found = 10, []
    for _ in range(count):
        key = struct.pack(">I", struct.unpack_from("<I", pipl, at + 4)[0]).decode("ascii")
        length = struct.unpack_from("<I", pipl, at + 12)[0]
        found.append((at, key, at + 16, length))
        at += 16 + length + (-length % 4)
    return found


def data_of(pipl, key):
    for _, k, data, length in properties(pipl):
        if k == key:
            return data, length
    raise KeyError(key)


def old_layout(pipl):
    out = bytearray(struct.pack("<HI", 0, len(properties(pipl))))
    for at, _, data, length in properties(pipl):
        vendor, key = pipl[at:at + 4][::-1], pipl[at + 4:at + 8][::-1]
        out += vendor + key + pipl[at + 8:at + 16] + pipl[data:data + length + (-length % 4)]
    return bytes(out)


def main():
    module, output, case = sys.argv[1:4]
    with open(module, "rb") as f:
        data = bytearray(f.read())
    found = pe_resources.find(bytes(data), "PIPL", 16000)
    assert found, "no PIPL 16000 in %s" % module
    pipl = bytearray(data[found.offset:found.offset + found.size])

    if case == "old-layout":
        pipl = bytearray(old_layout(bytes(pipl)))
        assert len(pipl) <= found.size
        struct.pack_into("<I", data, found.entry_offset + 4, len(pipl))  # the resource's size
    elif case == "no-pipl":
        assert found.type_name_offset >= 0
        data[found.type_name_offset + 2:found.type_name_offset + 10] = "PIPX".encode("utf-16-le")
    elif case == "not-effect":
        at, _ = data_of(pipl, "kind")
        struct.pack_into("<I", pipl, at, struct.unpack(">I", b"AEgx")[0])
    elif case == "entry-point":
        key = "8664" if b"4668" in pipl else "wx86"
        at, length = data_of(pipl, key)
        assert pipl[at:at + 11] == b"PluginMain\0"
        pipl[at:at + 10] = b"PluginMaim"
    elif case in ("version", "flags"):
        at, _ = data_of(pipl, "eVER" if case == "version" else "eGLO")
        value = struct.unpack_from("<I", pipl, at)[0]
        struct.pack_into("<I", pipl, at, value + 1 if case == "version" else value & ~0x200)
    else:
        sys.exit("unknown case " + case)

    data[found.offset:found.offset + len(pipl)] = pipl
    with open(output, "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
