#!/usr/bin/env python3
"""Points a linked stub's load-configuration directory at its
_load_config_used record (src/app/loadconfig.cpp).

Newer linkers do this themselves; binutils before 2.42 leaves the directory
empty, so the record's address is taken from the link map and written into
the optional header.  The directory's size is 64 on i686, as Microsoft's
linker writes it for Windows XP; later Windows read the record's own Size.

    loadconfig.py IMAGE MAP
"""
import re
import struct
import sys

LOAD_CONFIG = 10


def main(image_path, map_path):
    text = open(map_path, encoding="utf-8", errors="replace").read()
    base = int(re.search(r"(0x[0-9a-f]+)\s+__image_base__ = ", text).group(1), 16)
    address = int(re.search(r"^\s+(0x[0-9a-f]+)\s+_?_load_config_used$", text, re.M).group(1), 16)
    image = bytearray(open(image_path, "rb").read())
    pe = struct.unpack_from("<I", image, 60)[0]
    opt = pe + 24
    plus = struct.unpack_from("<H", image, opt)[0] == 0x20B
    directory = opt + (112 if plus else 96) + 8 * LOAD_CONFIG
    rva = address - base
    # The record's file offset, to check that the map and the image agree.
    sections = struct.unpack_from("<H", image, pe + 6)[0]
    table = opt + struct.unpack_from("<H", image, pe + 20)[0]
    for i in range(sections):
        size, start, raw_size, raw = struct.unpack_from("<IIII", image, table + 40 * i + 8)
        if start <= rva < start + max(size, raw_size):
            offset = raw + rva - start
            break
    else:
        sys.exit("loadconfig.py: _load_config_used lies in no section")
    record_size = struct.unpack_from("<I", image, offset)[0]
    if record_size != (112 if plus else 72):
        sys.exit("loadconfig.py: the record at RVA 0x%x has Size %d" % (rva, record_size))
    struct.pack_into("<II", image, directory, rva, record_size if plus else 64)
    struct.pack_into("<I", image, opt + 64, checksum(image, opt + 64))
    open(image_path, "wb").write(image)


def checksum(image, field):
    """The optional header's CheckSum: 16-bit words summed with the carries
    folded back, the field itself counted as zero, plus the file's length."""
    data = bytes(image[:field]) + b"\0\0\0\0" + bytes(image[field + 4:])
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("<%dH" % (len(data) // 2), data))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return total + len(image)


if __name__ == "__main__":
    main(*sys.argv[1:])
