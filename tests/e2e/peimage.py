"""Reading and patching distributables without the project's own code.

The end-to-end tests need to know where the appended header starts and to
damage chosen fields on purpose.  Doing that with the stub's or sfxpack's
readers would let one shared mistake pass unseen, so this module reads the
executable headers itself, in the plainest way: the overlay starts after
SizeOfHeaders and the raw data of every section, back to back.
"""

import struct
from pathlib import Path

HEADER_MAGIC = 0x45537353  # "SsSE"
HEADER_FIXED_SIZE = 48
END_RECORD_SIZE = 22

# Field name: (offset in the header, struct format).
HEADER_FIELDS = {
    "magic": (0, "<I"),
    "archiveOffset": (4, "<I"),
    "flags": (8, "<I"),
    "endRecordOffset": (12, "<I"),
    "hasCommand": (20, "<H"),
    "descriptionOffset": (22, "<h"),
    "titleOffset": (24, "<h"),
    "folderOffset": (26, "<h"),
    "aboutTextOffset": (28, "<h"),
    "startButtonOffset": (30, "<h"),
    "baseSourceOffset": (34, "<h"),
    "promptKind": (36, "<i"),
    "promptCaptionOffset": (40, "<h"),
    "promptTextOffset": (42, "<h"),
}

PE32_MAGIC = 0x10B
PE32_PLUS_MAGIC = 0x20B


def _u16(data, offset):
    return struct.unpack_from("<H", data, offset)[0]


def _u32(data, offset):
    return struct.unpack_from("<I", data, offset)[0]


def overlay_start(data):
    """File offset where the appended data begins.

    The optional header's magic tells PE32 (fixed part 96 bytes) from PE32+
    (112 bytes); the section table follows the data directories.  As a
    cross-check the result must agree with SizeOfOptionalHeader, which
    every linker fills in: a disagreement means the test image itself is
    odd and the test would prove nothing.
    """
    if data[:2] != b"MZ":
        raise ValueError("no MZ signature")
    pe = _u32(data, 0x3C)
    if data[pe:pe + 4] != b"PE\0\0":
        raise ValueError("no PE signature")
    file_header = pe + 4
    sections = _u16(data, file_header + 2)
    optional_size = _u16(data, file_header + 16)
    optional = pe + 24
    magic = _u16(data, optional)
    if magic == PE32_MAGIC:
        fixed, rva_count_at = 96, 92
    elif magic == PE32_PLUS_MAGIC:
        fixed, rva_count_at = 112, 108
    else:
        raise ValueError("unknown optional header magic 0x%x" % magic)
    size_of_headers = _u32(data, optional + 60)
    table = optional + fixed + 8 * _u32(data, optional + rva_count_at)
    if table != optional + optional_size:
        raise ValueError("section table not where SizeOfOptionalHeader says")
    raw = sum(_u32(data, table + 40 * i + 16) for i in range(sections))
    return size_of_headers + raw


def is_pe32_plus(data):
    pe = _u32(data, 0x3C)
    return _u16(data, pe + 24) == PE32_PLUS_MAGIC


class Image:
    """A distributable in memory: the stub, the header and the ZIP archive."""

    def __init__(self, data):
        self.data = bytearray(data)
        self.overlay = overlay_start(self.data)

    @classmethod
    def load(cls, path):
        return cls(Path(path).read_bytes())

    def save(self, path):
        Path(path).write_bytes(bytes(self.data))
        return Path(path)

    def get(self, field):
        offset, fmt = HEADER_FIELDS[field]
        return struct.unpack_from(fmt, self.data, self.overlay + offset)[0]

    def set(self, field, value):
        offset, fmt = HEADER_FIELDS[field]
        struct.pack_into(fmt, self.data, self.overlay + offset, value)

    def text(self, field):
        """The zero-terminated text a text-offset field points at (bytes)."""
        start = self.overlay + self.get(field)
        end = self.data.index(b"\0", start)
        return bytes(self.data[start:end])

    def end_record_end(self):
        """File offset just past the fixed part of the ZIP end record."""
        return (self.overlay + self.get("archiveOffset") + self.get("endRecordOffset")
                + END_RECORD_SIZE)

    def zip_bytes(self):
        """The appended ZIP archive as a file of its own would hold it."""
        return bytes(self.data[self.overlay + self.get("archiveOffset"):])
