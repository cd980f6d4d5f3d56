"""A compact corpus of archives at the edges of what the stub extracts whole,
written here entry by entry (or by the tools that write such archives
today), with what each means: the tree its entries describe, and what
sfxpack answers about it as it stands and with --repack.

Two suites read it: the pack test holds sfxpack's answers against each
item (tools/sfxpack/tests), and the e2e group `corpus` runs the stub on each
archive packed as it stands and holds the stub's tree against the
archive's: sfxpack accepts an archive exactly when the stub extracts it
whole.

The tree an archive describes: every name read as the stub reads it on a
system with OEM code page 437 and ANSI code page 1252 (UTF-8 with bit 11,
the OEM page for MS-DOS and OS/2 hosts, the ANSI page for others, where
Windows reads the five bytes 1252 leaves unassigned as C1 controls), both
slashes separating folders, a component's trailing dots and blanks dropped;
a symbolic link stands for a copy of the file it points to.
"""

import shutil
import struct
import subprocess
import zipfile
import zlib
from pathlib import Path

UNIX, DOS = 3, 0
UTF8 = 0x0800
MODE_FILE, MODE_FOLDER, MODE_LINK = 0o100644 << 16, 0o040755 << 16, 0o120777 << 16


class Member:
    """One entry as written: its stored name (bytes), data, host system,
    flags and external attributes; `local_name` a different name in the
    local header; `link` the target of a symbolic link (its data);
    `zip64` True to keep its sizes and offset in a Zip64 extra field,
    or a number put there as the uncompressed size."""

    def __init__(self, name, data=b"", host=DOS, flags=0, attributes=None, local_name=None, link=None,
                 zip64=False, deflate=False):
        self.name = name.encode("utf-8") if isinstance(name, str) else name
        self.data = link.encode() if link is not None else data
        self.link = link
        self.host = host
        self.flags = flags
        folder = self.name.endswith(b"/")
        if attributes is None:
            if link is not None:
                attributes = MODE_LINK
            elif host == UNIX:
                attributes = (MODE_FOLDER | 0x10) if folder else MODE_FILE | 0x20
            else:
                attributes = 0x10 if folder else 0x20
        self.attributes = attributes
        self.local_name = local_name.encode() if isinstance(local_name, str) else local_name
        self.zip64 = zip64
        self.deflate = deflate


def write_zip(path, members, prefix=b"", tail=b"", comment=b"", comment_length=None, disk=0,
              zip64_records=False, mark_end=False):
    """Writes the archive: local headers and data, the central directory,
    Zip64 end record and locator when `zip64_records` (the end record then
    holds the marks when `mark_end`), the end record with `disk` in its
    disk fields, `comment` after it with `comment_length` as its stated
    length, then `tail`.  Offsets count from the archive's start, which
    `prefix` moves away from the file's."""
    body = bytearray()
    central = bytearray()
    for m in members:
        data = m.data
        stored = zlib.compress(data)[2:-4] if m.deflate else data
        method = 8 if m.deflate else 0
        crc = zlib.crc32(data)
        offset = len(body)
        sizes = (len(stored), len(data), offset)
        extra = b""
        if m.zip64 is not False:
            values = (m.zip64 if m.zip64 is not True else len(data), len(stored), offset)
            extra = struct.pack("<HHQQQ", 1, 24, *values)
            sizes = (0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF)
        local_name = m.local_name or m.name
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, m.flags, method, 0x6000, 0x5A21, crc,
                            len(stored), len(data), len(local_name), 0) + local_name + stored
        central += struct.pack("<IBBHHHHHIIIHHHHHII", 0x02014B50, 20, m.host, 20, m.flags, method, 0x6000, 0x5A21,
                               crc, sizes[0], sizes[1], len(m.name), len(extra), 0, disk, 0, m.attributes,
                               sizes[2]) + m.name + extra
    directory_offset = len(body)
    count, size, offset = len(members), len(central), directory_offset
    records = b""
    if zip64_records:
        zip64_at = directory_offset + len(central)
        records = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, disk, disk, count, count, size, offset)
        records += struct.pack("<IIQI", 0x07064B50, disk, zip64_at, 1)
        if mark_end:
            count, size, offset = 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF
    end = struct.pack("<IHHHHIIH", 0x06054B50, disk, disk, count, count, size, offset,
                      len(comment) if comment_length is None else comment_length)
    Path(path).write_bytes(prefix + bytes(body) + bytes(central) + records + end + comment + tail)
    return Path(path)


def _decode(name, flags, host):
    if flags & UTF8:
        return name.decode("utf-8")
    if host in (0, 6):
        return name.decode("cp437")
    return "".join(bytes([b]).decode("cp1252", errors="ignore") or chr(b) for b in name)


def described_tree(members):
    """{path: bytes, or None for a folder} the entries describe, or None
    when Windows cannot hold it: two entries in one place (names that
    differ only in case, as Windows compares them, or a file where a folder
    must be), or a link to nothing the archive holds."""
    tree = {}
    by_name = {m.name: m for m in members}
    files = set()
    for m in members:
        parts = [p.rstrip(". ") for p in _decode(m.name, m.flags, m.host).replace("\\", "/").split("/")]
        parts = [p for p in parts if p and p != "."]
        folder = m.name.endswith(b"/")
        for depth in range(1, len(parts) + (1 if folder else 0)):
            place = "/".join(parts[:depth])
            if tree.get(place, None) is not None:
                return None
            tree[place] = None
        if folder:
            continue
        data = m.data
        if m.link is not None:
            target = b"/".join(m.name.split(b"/")[:-1] + [m.link.encode()])
            if target not in by_name:
                return None          # a link to nothing the archive holds
            data = by_name[target].data
        place = "/".join(parts)
        if (place in tree and tree[place] is None) or place.upper() in files:
            return None
        files.add(place.upper())
        tree[place] = data
    return tree


def tree_on_disk(folder):
    """{path: bytes, or None for a folder} below `folder`."""
    folder = Path(folder)
    return {p.relative_to(folder).as_posix(): (None if p.is_dir() else p.read_bytes())
            for p in sorted(folder.rglob("*"))}


class Item:
    """One archive of the corpus.

    `make(folder)` writes it and answers its path; `tree` the tree it
    describes (None: none that Windows can hold); `accepted` whether
    sfxpack packs it as it stands, `says` texts its answer holds (errors
    or warnings); `repacked` whether --repack packs it, None when --repack
    is not tried, and `repack_says` texts of that answer."""

    def __init__(self, name, point, make, tree, accepted, says=(), repacked=None, repack_says=()):
        self.name, self.point, self.make, self.tree = name, point, make, tree
        self.accepted, self.says = accepted, says
        self.repacked, self.repack_says = repacked, repack_says


def _members_item(name, point, members, accepted, says=(), repacked=None, repack_says=(), **layout):
    def make(folder):
        return write_zip(Path(folder) / (name + ".zip"), members, **layout)
    return Item(name, point, make, described_tree(members), accepted, says, repacked, repack_says)


def _tool_item(name, point, command, files, accepted, says=(), repacked=None):
    """An archive a tool writes from `files` ({name: bytes}); `command` the
    tool's command line with {out} for the archive, run in the files'
    folder, or a function (folder, out) for Python's zipfile."""
    members = [Member(n, d) for n, d in files.items()]

    def make(folder):
        folder = Path(folder)
        source = folder / (name + "-files")
        for n, d in files.items():
            (source / n).parent.mkdir(parents=True, exist_ok=True)
            (source / n).write_bytes(d)
        out = (folder / (name + ".zip")).resolve()
        if callable(command):
            command(source, out)
        else:
            if shutil.which(command[0]) is None:
                raise FileNotFoundError(command[0])
            subprocess.run([a.replace("{out}", str(out)) for a in command], cwd=source, check=True,
                           stdout=subprocess.DEVNULL)
        return out
    return Item(name, point, make, described_tree(members), accepted, says, repacked)


class _Unseekable:
    """A file Python's zipfile can only write to, as to a pipe: it then
    writes each entry's sizes in a data descriptor after its data."""

    def __init__(self, file):
        self.file = file

    def write(self, data):
        return self.file.write(data)

    def flush(self):
        self.file.flush()


def _zipfile_streamed(source, out):
    with open(out, "wb") as raw, zipfile.ZipFile(_Unseekable(raw), "w", zipfile.ZIP_DEFLATED) as archive:
        for path in sorted(p for p in source.rglob("*") if p.is_file()):
            with archive.open(path.relative_to(source).as_posix(), "w", force_zip64=True) as entry:
                entry.write(path.read_bytes())


def _zip_to_pipe(source, out):
    """Info-ZIP writing to a pipe: each entry's sizes in a data descriptor.
    (With -fz it writes a broken archive there, which unzip refuses too.)"""
    names = sorted(p.relative_to(source).as_posix() for p in source.rglob("*") if p.is_file())
    made = subprocess.run(["zip", "-q", "-"] + names, cwd=source, check=True, stdout=subprocess.PIPE)
    Path(out).write_bytes(made.stdout)


def _zipfile_force_zip64(source, out):
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as archive:
        for path in sorted(p for p in source.rglob("*") if p.is_file()):
            with archive.open(path.relative_to(source).as_posix(), "w", force_zip64=True) as entry:
                entry.write(path.read_bytes())


TEXT = b"The quick brown fox jumps over the lazy dog.\r\n" * 40
SHIFT_JIS_NAME = "\u8868\u3060\u3088/\u4e00\u89a7\u8868.txt".encode("shift_jis")   # 表だよ/一覧表.txt


def items():
    """The corpus, each item named and filed under the issue's point it pins."""
    koi8 = "\u041f\u0440\u0438\u0432\u0435\u0442.txt"                           # Привет.txt
    return [
        # Entries the user would lose on Windows: refused, naming each pair.
        _members_item("case-collision", "loss", [Member("README.txt", b"one"), Member("readme.txt", b"two")], False,
                      ['entry 2 "readme.txt": it names the same file as entry 1 "README.txt"'], False,
                      ['entry 2 "readme.txt": it names the same file']),
        _members_item("same-name-twice", "loss", [Member("a.txt", b"one"), Member("a.txt", b"two")], False,
                      ['entry 2 "a.txt": it names the same file as entry 1 "a.txt"']),
        _members_item("file-where-a-folder-must-be", "loss",
                      [Member("x/b", b"file"), Member("x/b/c.txt", b"below")], False,
                      ['entry 2 "x/b/c.txt": it needs a folder where entry 1 "x/b" is a file']),
        _members_item("cyrillic-case", "loss",
                      [Member("\u041f\u0420\u0418\u0412\u0415\u0422", b"upper", UNIX, UTF8),
                       Member("\u043f\u0440\u0438\u0432\u0435\u0442", b"lower", UNIX, UTF8)], False,
                      ['it names the same file as entry 1 "\u041f\u0420\u0418\u0412\u0415\u0422"']),
        _members_item("link-inside", "loss",
                      [Member("dir/", host=UNIX), Member("dir/real.txt", TEXT, UNIX),
                       Member("dir/link.txt", host=UNIX, link="real.txt")], False,
                      ['entry 3 "dir/link.txt": it is a Unix symbolic link to "real.txt"', "--repack rewrites"], True),
        _members_item("link-outside", "loss",
                      [Member("real.txt", TEXT, UNIX), Member("passwd", host=UNIX, link="../../etc/passwd")], False,
                      ['entry 2 "passwd": it is a Unix symbolic link to "../../etc/passwd"',
                       "--repack cannot carry it"], False,
                      ['cannot repack "passwd": it is a symbolic link to "../../etc/passwd", which is no file']),
        # bsdtar -a -cf x.zip . names everything from "./".
        _members_item("link-dot-slash", "loss",
                      [Member("./", host=UNIX), Member("./top.txt", host=UNIX, link="dir/real.txt"),
                       Member("./dir/", host=UNIX), Member("./dir/real.txt", TEXT, UNIX, deflate=True),
                       Member("./dir/link.txt", host=UNIX, link="real.txt")], False,
                      ['entry 2 "./top.txt": it is a Unix symbolic link to "dir/real.txt"',
                       'entry 5 "./dir/link.txt": it is a Unix symbolic link to "real.txt"',
                       "(--repack stores the file it leads to in its place)", "--repack rewrites"], True),
        Item("link-to-ppmd", "loss", _link_to_ppmd,
             described_tree([Member("real.txt", TEXT, UNIX), Member("link.txt", host=UNIX, link="real.txt")]), False,
             ['entry 2 "link.txt": it is a Unix symbolic link to "real.txt"',
              "(--repack stores the file it leads to in its place)"], True),
        _members_item("attribute-word-all-ones", "loss",
                      [Member("testfile.txt", b"", UNIX, attributes=0xFFFF), Member("full.txt", TEXT, UNIX)], True,
                      repacked=True),
        _members_item("shift-jis-split", "loss", [Member(SHIFT_JIS_NAME, TEXT)], True,
                      ['entry 1 "\u8868\u3060\u3088/\u4e00\u89a7\u8868.txt", read as Shift-JIS (code page 932)']),
        # --repack keeps the directory's names and its refusals.
        _members_item("hidden-after-zero", "repack", [Member(b"shown.txt\0hidden.exe", b"MZ evil")], False,
                      ['entry 1 "shown.txt\\x00hidden.exe": the stub refuses its name'], False,
                      ['entry 1 "shown.txt\\x00hidden.exe": the stub refuses its name']),
        _members_item("local-name-differs", "repack", [Member("a.txt", TEXT, local_name="b.txt")], True, (), True),
        # What the stub extracts whole is accepted.
        _members_item("locator-before-valid-end", "accepted", [Member("a.txt", TEXT), Member("b/c.txt", TEXT)],
                      True, zip64_records=True),
        _members_item("disk-numbers", "accepted", [Member("a.txt", TEXT)], True, disk=1),
        _members_item("bytes-after-end", "accepted", [Member("a.txt", TEXT)], True, tail=b"\0" * 700),
        _members_item("comment-length-off", "accepted", [Member("a.txt", TEXT)], True, comment=b"abc",
                      comment_length=300),
        _members_item("oem-437-names", "accepted",
                      [Member("\u03b1\u00df\u0393.txt".encode("cp437"), TEXT),
                       Member("\u2554\u2550\u2557/\u2502x\u2502.txt".encode("cp437"), TEXT)], True,
                      ["2 names hold characters that code page 1252 cannot"]),
        _members_item("unix-8-bit-names", "accepted",
                      [Member(koi8.encode("koi8_r"), b"koi8", UNIX), Member(koi8.encode("cp866"), b"866", UNIX)],
                      True),
        # Zip64 as today's tools write it, and a value no distributable holds.
        _members_item("zip64-everywhere", "zip64", [Member("a.txt", TEXT, zip64=True), Member("d/b.txt", b"", zip64=True)],
                      True, zip64_records=True, mark_end=True),
        _members_item("zip64-past-4-gib", "zip64", [Member("a.txt", TEXT), Member("huge.txt", TEXT, zip64=1 << 32)],
                      False, ['entry 2 "huge.txt": its Zip64 extra field gives a size or offset past 4 GiB'], False,
                      ['cannot repack "huge.txt": its Zip64 extra field']),
        _tool_item("zip-fz", "zip64", ["zip", "-q", "-r", "-fz", "{out}", "."],
                   {"a.txt": TEXT, "sub/b.txt": TEXT[:100], "empty.txt": b""}, True),
        _tool_item("zipfile-force-zip64", "zip64", _zipfile_force_zip64, {"a.txt": TEXT, "sub/b.txt": TEXT[:9]}, True),
        _tool_item("zipfile-streamed", "zip64", _zipfile_streamed, {"a.txt": TEXT, "sub/b.txt": TEXT[:9]}, True),
        _tool_item("zip-to-pipe", "zip64", _zip_to_pipe, {"a.txt": TEXT, "sub/b.txt": TEXT[:9]}, True),
        Item("zip-from-pipe", "zip64", lambda folder: _make_from_pipe(folder), {"-": TEXT}, True),
        _tool_item("deflate64", "zip64", ["7z", "a", "-tzip", "-mm=Deflate64", "-bd", "-bso0", "{out}", "."],
                   {"big.txt": TEXT * 50, "sub/more.txt": TEXT * 20}, False,
                   ['compressed with Deflate64 (method 9)', "--repack"], True),
    ]


def _link_to_ppmd(folder):
    """7-Zip's PPMd entry and a stored link to it, added by zipfile (7-Zip
    would compress the link's text too)."""
    if shutil.which("7z") is None:
        raise FileNotFoundError("7z")
    source = Path(folder) / "link-to-ppmd-files"
    source.mkdir(exist_ok=True)
    (source / "real.txt").write_bytes(TEXT)
    out = (Path(folder) / "link-to-ppmd.zip").resolve()
    if out.exists():
        out.unlink()
    subprocess.run(["7z", "a", "-tzip", "-mm=PPMd", "-bd", "-bso0", str(out), "real.txt"], cwd=source, check=True)
    with zipfile.ZipFile(out, "a") as archive:
        link = zipfile.ZipInfo("link.txt", (2025, 1, 1, 12, 0, 0))
        link.create_system, link.external_attr = UNIX, MODE_LINK
        archive.writestr(link, b"real.txt")
    return out


def _make_from_pipe(folder):
    out = (Path(folder) / "zip-from-pipe.zip").resolve()
    if shutil.which("zip") is None:
        raise FileNotFoundError("zip")
    subprocess.run(["zip", "-q", str(out), "-"], input=TEXT, check=True)
    return out


ITEMS = items()
