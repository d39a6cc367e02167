#!/usr/bin/env python3
"""Prints the version information a PE file carries, read from its bytes:

    version_resource.py FILE...

one line a file: FILE, the fixed file version, the fixed product version,
and the FileVersion and ProductVersion texts, separated by tabs. Exit status
1 when a file has no version information."""
import struct
import sys

FIXED_SIGNATURE = 0xFEEF04BD


def align4(offset):
    return (offset + 3) & ~3


def read_block(data, offset):
    """One VS_VERSIONINFO-style block: (key, value bytes, children, end)."""
    length, value_length, kind = struct.unpack_from("<HHH", data, offset)
    end = offset + length
    key_start = offset + 6
    key_end = key_start
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[key_start:key_end].decode("utf-16-le")
    value_start = align4(key_end + 2)
    value_size = value_length * 2 if kind == 1 else value_length
    value = data[value_start:value_start + value_size]
    children = []
    child = align4(value_start + value_size)
    while child < end:
        block = read_block(data, child)
        children.append(block)
        child = align4(block[3])
    return key, value, children, end


def version_of(data):
    at = data.find("VS_VERSION_INFO".encode("utf-16-le"))
    if at < 6:
        return None
    key, value, children, _ = read_block(data, at - 6)
    signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", value, 0)
    if signature != FIXED_SIGNATURE:
        return None
    dotted = lambda ms, ls: "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    texts = {}
    for child in children:
        if child[0] == "StringFileInfo":
            for table in child[2]:
                for string in table[2]:
                    texts[string[0]] = string[1].decode("utf-16-le").rstrip("\0")
    return dotted(file_ms, file_ls), dotted(product_ms, product_ls), texts.get("FileVersion", ""), \
        texts.get("ProductVersion", "")


def main(paths):
    status = 0
    for path in paths:
        with open(path, "rb") as f:
            found = version_of(f.read())
        if found is None:
            print("%s\tno version information" % path)
            status = 1
        else:
            print("\t".join((path,) + found))
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
