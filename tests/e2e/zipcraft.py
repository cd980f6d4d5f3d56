"""Archives for the extraction cases: made by real tools, or made by
Python's zipfile and then damaged byte by byte.

The stub must take whatever common tools write, so the reference archives
come from the tools themselves (`make_with_tool`).  Faults no tool writes on
purpose (a wrong CRC, a name climbing out of the target, a directory that
ends early) are patched into finished archives through `ZipPatch`, which
finds the records the same way any ZIP reader does, from the end record.
"""

import os
import random
import shutil
import struct
import subprocess
import zipfile
import zlib
from pathlib import Path

END_SIGNATURE = b"PK\x05\x06"
CENTRAL_SIGNATURE = b"PK\x01\x02"
CENTRAL_SIZE, LOCAL_SIZE, END_SIZE = 46, 30, 22

# Offsets of the fields patched here, in the central header.
CD_FLAGS, CD_METHOD, CD_TIME, CD_DATE, CD_CRC = 8, 10, 12, 14, 16
CD_USIZE, CD_ATTRIBUTES = 24, 38
# In the end record.
END_COUNT, END_DIRECTORY_OFFSET = 10, 16

# Every tool a user is likely to have made an archive with; zip-D leaves
# folder entries out, so every folder must come from a file's path.
TOOLS = ("zip-0", "zip-1", "zip-6", "zip-9", "zip-D", "zip-fz", "7z", "bsdtar", "zipfile-stored",
         "zipfile-deflated")


def make_with_tool(tool, source, out):
    """Zips the contents of folder `source` (names relative to it) into
    `out` with `tool`, one of TOOLS; answers `out`."""
    source, out = Path(source), Path(out).resolve()
    out.parent.mkdir(parents=True, exist_ok=True)
    if out.exists():
        out.unlink()
    if tool == "zip-D":
        command = ["zip", "-q", "-r", "-6", "-D", str(out), "."]
    elif tool == "zip-fz":
        # Zip64 records and extra fields on every entry, an empty one's too.
        command = ["zip", "-q", "-r", "-6", "-fz", str(out), "."]
    elif tool.startswith("zip-"):
        command = ["zip", "-q", "-r", "-" + tool[4:], str(out), "."]
    elif tool == "7z":
        command = ["7z", "a", "-tzip", "-bd", "-bso0", str(out), "."]
    elif tool == "bsdtar":
        command = ["bsdtar", "-a", "-cf", str(out), "."]
    else:
        method = zipfile.ZIP_STORED if tool == "zipfile-stored" else zipfile.ZIP_DEFLATED
        with zipfile.ZipFile(out, "w", method) as archive:
            for path in sorted(source.rglob("*")):
                archive.write(path, path.relative_to(source).as_posix())
        return out
    if shutil.which(command[0]) is None:
        raise FileNotFoundError(command[0])
    subprocess.run(command, cwd=source, check=True)
    return out


def make_sample_tree(folder, seed=6):
    """A small tree that exercises the worker: nested folders, an empty
    folder and an empty file, compressible text over several 32 KiB windows,
    incompressible bytes (which zip stores even at level 9), the 40000 bytes
    that a stored entry writes in three chunks, odd names."""
    rng = random.Random(seed)
    folder = Path(folder)
    words = [b"alpha", b"beta", b"gamma", b"delta", b"extract", b"window", b"\r\n", b"\n"]
    text = b" ".join(rng.choice(words) for _ in range(40000))
    files = {
        "readme.txt": b"Hello from the end-to-end cases.\r\n",
        "empty.dat": b"",
        "docs/long text.txt": text,
        "docs/deep/er/still/leaf.bin": bytes(rng.getrandbits(8) for _ in range(70000)),
        "chunks/forty.bin": bytes(i * 7 % 251 for i in range(40000)),
        "chunks/zeros.bin": bytes(200000),
        "UPPER.TXT": b"case kept\n",
    }
    for name, content in files.items():
        path = folder / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content)
    (folder / "empty folder").mkdir(parents=True, exist_ok=True)
    # Odd seconds: MS-DOS times keep even ones, so tools round either way.
    for i, path in enumerate(sorted(folder.rglob("*"))):
        stamp = 1_600_000_001 + 86_400 * 37 * i
        os.utime(path, (stamp, stamp))
    return folder


def appended_zip(exe):
    """The ZIP archive at the end of a distributable, as bytes: everything
    from the point its own offsets count from."""
    data = Path(exe).read_bytes()
    end = data.rindex(END_SIGNATURE)
    size, offset = struct.unpack_from("<II", data, end + 12)
    return data[end - size - offset:]


class Entry:
    """Where one entry's records lie in the archive."""

    def __init__(self, name, central, local, data, compressed_size):
        self.name = name                        # stored bytes
        self.central = central                  # offset of its central header
        self.local = local                      # offset of its local header
        self.data = data                        # offset of its first data byte
        self.compressed_size = compressed_size

    def __repr__(self):
        return "<Entry %r>" % self.name


class ZipPatch:
    """A ZIP archive held as bytes, to be changed in place and saved.

    Offsets inside the archive count from its first byte, so an archive
    saved from here can be packed by sfxpack as it stands."""

    def __init__(self, source):
        self.data = bytearray(Path(source).read_bytes() if isinstance(source, (str, Path))
                              else source)
        self.end = self.data.rindex(END_SIGNATURE)
        self.entries = []
        count = self.u16(self.end + END_COUNT)
        position = self.u32(self.end + END_DIRECTORY_OFFSET)
        for _ in range(count):
            name_length, extra_length, comment_length = struct.unpack_from(
                "<HHH", self.data, position + 28)
            name = bytes(self.data[position + CENTRAL_SIZE:position + CENTRAL_SIZE + name_length])
            local = self.u32(position + 42)
            local_name, local_extra = struct.unpack_from("<HH", self.data, local + 26)
            self.entries.append(Entry(name, position, local,
                                      local + LOCAL_SIZE + local_name + local_extra,
                                      self.u32(position + 20)))
            position += CENTRAL_SIZE + name_length + extra_length + comment_length

    def u16(self, offset):
        return struct.unpack_from("<H", self.data, offset)[0]

    def u32(self, offset):
        return struct.unpack_from("<I", self.data, offset)[0]

    def entry(self, name):
        if isinstance(name, str):
            name = name.encode("utf-8")
        for entry in self.entries:
            if entry.name == name:
                return entry
        raise KeyError(name)

    def set_central(self, name, field, value, width=2):
        """Sets a field of an entry's central header (only there: the stub
        reads nothing else of an entry but the local header's lengths)."""
        entry = self.entry(name)
        struct.pack_into("<H" if width == 2 else "<I", self.data, entry.central + field, value)

    def rename(self, name, new_name):
        """Replaces a stored name, in both headers, by bytes of the same
        length; a placeholder written by zipfile becomes any byte string."""
        entry = self.entry(name)
        assert len(new_name) == len(entry.name), (new_name, entry.name)
        start = entry.central + CENTRAL_SIZE
        self.data[start:start + len(new_name)] = new_name
        self.data[entry.local + LOCAL_SIZE:entry.local + LOCAL_SIZE + len(new_name)] = new_name
        entry.name = new_name

    def break_deflate_block(self, name):
        """The first block header of a deflated entry says block type 3,
        which no encoder writes: the decoder must refuse it at once."""
        entry = self.entry(name)
        assert self.u16(entry.central + CD_METHOD) == 8 and entry.compressed_size > 0
        self.data[entry.data] |= 0x06

    def break_crc(self, name):
        entry = self.entry(name)
        self.set_central(name, CD_CRC, self.u32(entry.central + CD_CRC) ^ 0x5A5A5A5A, 4)

    def drop_last_central_header(self):
        """Cuts the directory's last header out, as a truncated copy would:
        the end record follows one header early and still counts all."""
        last = self.entries.pop()
        del self.data[last.central:self.end]
        self.end = last.central

    def repeat_last_central_header(self, copies):
        """Adds `copies` copies of the directory's last header, all naming
        the same local header: a directory far larger than its data."""
        last = self.entries[-1]
        header = bytes(self.data[last.central:self.end])
        count = self.u16(self.end + END_COUNT) + copies
        assert count <= 0xFFFF
        self.data[self.end:self.end] = header * copies
        self.end += len(header) * copies
        struct.pack_into("<HHI", self.data, self.end + 8, count, count,
                         self.u32(self.end + 12) + len(header) * copies)

    def set_directory_offset(self, value):
        struct.pack_into("<I", self.data, self.end + END_DIRECTORY_OFFSET, value)

    def save(self, path):
        Path(path).write_bytes(bytes(self.data))
        return Path(path)


# The local time zip_entries gives every entry it names itself.
ENTRY_TIME = (2021, 6, 15, 12, 30, 44)
# An MS-DOS date no conversion accepts: the 15th of month 0, 2021.
INVALID_DATE = (41 << 9) | (0 << 5) | 15


def zip_entries(path, entries, method=zipfile.ZIP_STORED):
    """An archive made by zipfile from (name, content) pairs or ZipInfo
    pairs; a str name ending in / is a folder entry.  The host system is
    MS-DOS unless a ZipInfo says otherwise, so names without bit 11 are OEM
    text to the stub."""
    with zipfile.ZipFile(path, "w", method) as archive:
        for name, content in entries:
            info = name if isinstance(name, zipfile.ZipInfo) else zipfile.ZipInfo(
                name, date_time=ENTRY_TIME)
            if not isinstance(name, zipfile.ZipInfo):
                info.create_system = 0
                info.compress_type = method
                info.external_attr = 0x10 if name.endswith("/") else 0x20
            archive.writestr(info, content)
    return Path(path)


def large_stored_zip(path, size, block, tail):
    """An archive of more than any one view: big.bin, `size` bytes stored,
    made of `block` repeated (give it a length no piece or page size
    divides, so data read from the wrong place shows), then the entries of
    `tail`, (name, bytes) pairs, deflated, all lying past big.bin.  Written
    here because the tools switch to Zip64 records for an entry this big
    when they do not know its size beforehand."""
    def local_and_central(name, method, crc, compressed, size, offset):
        name = name.encode()
        fields = struct.pack("<HHHHHIIIHH", 20, 0, method, 0x6000, 0x52CF, crc, compressed, size, len(name), 0)
        local = b"PK\x03\x04" + fields + name
        central = (CENTRAL_SIGNATURE + struct.pack("<H", 20) + fields
                   + struct.pack("<HHHII", 0, 0, 0, 0x20, offset) + name)
        return local, central

    centrals = []
    with open(path, "wb") as out:
        crc = 0
        for done in range(0, size, len(block)):
            crc = zlib.crc32(block[:size - done], crc)
        local, central = local_and_central("big.bin", 0, crc, size, size, 0)
        out.write(local)
        centrals.append(central)
        whole, rest = divmod(size, len(block))
        for _ in range(whole):
            out.write(block)
        out.write(block[:rest])
        for name, content in tail:
            packer = zlib.compressobj(6, zlib.DEFLATED, -15)
            data = packer.compress(content) + packer.flush()
            local, central = local_and_central(name, 8, zlib.crc32(content), len(data), len(content), out.tell())
            out.write(local + data)
            centrals.append(central)
        directory = out.tell()
        out.write(b"".join(centrals))
        out.write(END_SIGNATURE + struct.pack("<HHHHIIH", 0, 0, len(centrals), len(centrals),
                                               out.tell() - directory, directory, 0))
    return Path(path)
