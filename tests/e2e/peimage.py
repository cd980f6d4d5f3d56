"""Reading and patching distributables without the project's own code.

The tests need to know where the appended header starts, to damage chosen
fields on purpose and to read what a stub's executable headers promise.
Doing that with the stub's or sfxpack's readers would let one shared mistake
pass unseen, so the executable headers are read by pefile (the Debian
package python3-pefile), and the overlay is found by the plainest rule:
it starts after SizeOfHeaders and the raw data of every section, back to
back.
"""

import struct
import sys
from pathlib import Path

try:
    import pefile
except ImportError:
    # A Python of its own (pyenv, a virtual environment) does not see the
    # packages Debian installs for the system's Python.
    sys.path.append("/usr/lib/python3/dist-packages")
    import pefile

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

# The fixed part of the optional header before the data directories.
OPTIONAL_FIXED_SIZE = {pefile.OPTIONAL_HEADER_MAGIC_PE: 96, pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS: 112}


def parse(data, fast=True):
    """pefile's reading of an image (the headers alone unless not `fast`)."""
    return pefile.PE(data=bytes(data), fast_load=fast)


def overlay_start(data):
    """File offset where the appended data begins.

    As a cross-check the section table must follow the data directories
    where SizeOfOptionalHeader says, which every linker fills in: a
    disagreement means the test image itself is odd and the test would
    prove nothing.
    """
    pe = parse(data)
    optional = pe.OPTIONAL_HEADER
    fixed = OPTIONAL_FIXED_SIZE.get(optional.Magic)
    if fixed is None:
        raise ValueError("unknown optional header magic 0x%x" % optional.Magic)
    if fixed + 8 * optional.NumberOfRvaAndSizes != pe.FILE_HEADER.SizeOfOptionalHeader:
        raise ValueError("section table not where SizeOfOptionalHeader says")
    return optional.SizeOfHeaders + sum(section.SizeOfRawData for section in pe.sections)


def resources(pe):
    """{(type, name): (language, bytes)} of an image pefile has parsed whole."""
    found = {}
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in kind.directory.entries:
            for language in name.directory.entries:
                entry = language.data.struct
                found[(kind.id, name.id)] = (language.id, pe.get_data(entry.OffsetToData, entry.Size))
    return found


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
