"""Resources of a Windows PE file, found the way the loader finds them, for tests that read
or patch a module's property list without Windows.

resources(data) lists every resource as a Resource: its type and name (a number or an
upper-case string), language, the file offset and size of its bytes, and where its data
entry and its type's name lie in the file (for patching).
"""
import struct
from dataclasses import dataclass


@dataclass
class Resource:
    type: object  # int or str
    name: object
    language: int
    offset: int  # of the bytes in the file
    size: int
    entry_offset: int  # of the IMAGE_RESOURCE_DATA_ENTRY (RVA, size, code page, reserved)
    type_name_offset: int  # of the type's name string (length word, UTF-16), or -1


def _sections(data):
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    assert data[pe:pe + 4] == b"PE\0\0", "not a PE file"
    count, optional_size = struct.unpack_from("<H12xH", data, pe + 6)
    magic = struct.unpack_from("<H", data, pe + 24)[0]
    directories = pe + 24 + (96 if magic == 0x10B else 112)
    resource_rva, _ = struct.unpack_from("<II", data, directories + 2 * 8)
    table = pe + 24 + optional_size
    sections = []
    for i in range(count):
        at = table + 40 * i
        virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<IIII", data, at + 8)
        sections.append((rva, max(virtual_size, raw_size), raw_offset))
    return resource_rva, sections


def _file_offset(sections, rva):
    for start, size, raw in sections:
        if start <= rva < start + size:
            return raw + rva - start
    raise ValueError("RVA 0x%x is in no section" % rva)


def resources(data):
    root_rva, sections = _sections(data)
    if not root_rva:
        return []
    root = _file_offset(sections, root_rva)

    def entries(directory):
        named, numbered = struct.unpack_from("<HH", data, directory + 12)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, directory + 16 + 8 * i)
            if name & 0x80000000:
                at = root + (name & 0x7FFFFFFF)
                length = struct.unpack_from("<H", data, at)[0]
                label = data[at + 2:at + 2 + 2 * length].decode("utf-16-le")
                name_offset = at
            else:
                label, name_offset = name, -1
            yield label, name_offset, target

    found = []
    for type_label, type_name_offset, names in entries(root):
        for name_label, _, languages in entries(root + (names & 0x7FFFFFFF)):
            for language, _, entry in entries(root + (languages & 0x7FFFFFFF)):
                rva, size = struct.unpack_from("<II", data, root + entry)
                found.append(Resource(type_label, name_label, language,
                                      _file_offset(sections, rva), size, root + entry,
                                      type_name_offset))
    return found


def find(data, type_label, name=None):
    for r in resources(data):
        if r.type == type_label and (name is None or r.name == name):
            return r
    return None
