#!/usr/bin/env python3
"""Prints the version resource of a Windows program or module, as Windows
shows it on the Details tab of the file's Properties: one line "name: value"
for the fixed file and product versions, the file type and each string.

    version_info.py FILE

Exits with status 1 and a message when FILE has no version resource or its
resource is malformed. The PE format is read directly (headers, section
table, resource directory, VS_VERSIONINFO), so that the check does not take
the build's own tools' word for it.
"""
import struct
import sys

RT_VERSION = 16
FIXED_SIGNATURE = 0xFEEF04BD


class Malformed(Exception):
    pass


def unpack(fmt, data, offset):
    size = struct.calcsize(fmt)
    if offset < 0 or offset + size > len(data):
        raise Malformed("reads past the end at %d" % offset)
    return struct.unpack_from(fmt, data, offset)


def resource_section(image):
    """The file offset and virtual address of the resource directory."""
    (pe,) = unpack("<I", image, 0x3C)
    if image[pe:pe + 4] != b"PE\0\0":
        raise Malformed("not a PE file")
    _, sections, _, _, _, optional_size, _ = unpack("<HHIIIHH", image, pe + 4)
    optional = pe + 24
    (magic,) = unpack("<H", image, optional)
    directories = optional + (96 if magic == 0x10B else 112)
    rva, size = unpack("<II", image, directories + 2 * 8)  # entry 2: resources
    if rva == 0 or size == 0:
        raise Malformed("no resource directory")
    table = optional + optional_size
    for i in range(sections):
        _, vsize, vaddr, raw_size, raw_at = unpack("<8sIIII", image, table + 40 * i)
        if vaddr <= rva < vaddr + max(vsize, raw_size):
            return raw_at + rva - vaddr, raw_at - vaddr
    raise Malformed("the resource directory lies in no section")


def first_entry(image, base, directory, want_id=None):
    """The offset word of the first entry (or of the entry with id `want_id`)."""
    named, ids = unpack("<HH", image, base + directory + 12)
    for i in range(named + ids):
        name, offset = unpack("<II", image, base + directory + 16 + 8 * i)
        if want_id is None or (not name & 0x80000000 and name == want_id):
            return offset
    raise Malformed("no resource of type %s" % want_id)


def version_block(image):
    base, rva_to_file = resource_section(image)
    entry = first_entry(image, base, 0, RT_VERSION)
    for _ in range(2):  # name, then language
        if not entry & 0x80000000:
            raise Malformed("the version resource's directory is cut short")
        entry = first_entry(image, base, entry & 0x7FFFFFFF)
    data_rva, size, _, _ = unpack("<IIII", image, base + entry)
    start = data_rva + rva_to_file
    if start < 0 or start + size > len(image):
        raise Malformed("the version resource lies outside the file")
    return image[start:start + size]


def read_node(data, at):
    """One node of VS_VERSIONINFO: (key, value bytes, text flag, children, end)."""
    length, value_length, text = unpack("<HHH", data, at)
    end = at + length
    if length < 6 or end > len(data):
        raise Malformed("a node's length is wrong at %d" % at)
    key_end = at + 6
    while unpack("<H", data, key_end)[0] != 0:
        key_end += 2
    key = data[at + 6:key_end].decode("utf-16-le")
    value_at = (key_end + 2 + 3) & ~3
    value_size = value_length * 2 if text else value_length
    value = data[value_at:value_at + value_size]
    children = []
    child = (value_at + value_size + 3) & ~3
    while child < end:
        node = read_node(data, child)
        children.append(node)
        child = (node[4] + 3) & ~3
    return key, value, text, children, end


def version_lines(image):
    key, value, _, children, _ = read_node(version_block(image), 0)
    if key != "VS_VERSION_INFO":
        raise Malformed("the version resource starts with %r" % key)
    fixed = unpack("<13I", value, 0)
    if fixed[0] != FIXED_SIGNATURE:
        raise Malformed("no fixed file information")
    def version(high, low):
        return "%d.%d.%d.%d" % (high >> 16, high & 0xFFFF, low >> 16, low & 0xFFFF)
    lines = ["fixed file version: " + version(fixed[2], fixed[3]),
             "fixed product version: " + version(fixed[4], fixed[5]),
             "file type: %s" % {1: "program", 2: "module"}.get(fixed[9], fixed[9])]
    for block, _, _, tables, _ in children:
        if block != "StringFileInfo":
            continue
        for language, _, _, strings, _ in tables:
            for name, text, _, _, _ in strings:
                lines.append("%s %s: %s" % (language, name,
                                            text.decode("utf-16-le").rstrip("\0")))
    return lines


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: version_info.py FILE")
    with open(sys.argv[1], "rb") as f:
        image = f.read()
    try:
        print("\n".join(version_lines(image)))
    except Malformed as problem:
        sys.exit("%s: %s" % (sys.argv[1], problem))


if __name__ == "__main__":
    main()
