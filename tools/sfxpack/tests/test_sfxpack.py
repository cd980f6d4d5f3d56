#!/usr/bin/env python3
"""sfxpack against independent readers: Python's zipfile and `unzip -t` for the
archive, a small header parser written from the format (not from sfxpack's
code) for the header, and `sfxpack --inspect` read back for the round trip.

Run by CTest: test_sfxpack.py --sfxpack PATH --source-dir PATH [unittest args]
"""
import argparse
import io
import os
import random
import re
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..", "tests", "e2e"))
import peimage  # noqa: E402
from peimage import overlay_start  # noqa: E402

SFXPACK = None
SOURCE_DIR = None

MAGIC = 0x45537353
HKCR, HKCU, HKLM, HKU = 0x80000000, 0x80000001, 0x80000002, 0x80000003
PROMPT_NONE, PROMPT_OK, PROMPT_OKCANCEL, PROMPT_YESNO, PROMPT_AGREE = -1, -0x80000000, -0x7FFFFFFF, -0x7FFFFFFE, -0x7FFFFFFC


# --- stubs -------------------------------------------------------------------

def make_pe(plus=False, raw_sizes=(0x400, 0x200)):
    """A minimal PE image whose sections follow the headers without gaps, so
    its overlay starts exactly at its end: SizeOfHeaders + sum(SizeOfRawData)."""
    size_of_headers = 0x200
    mz = bytearray(64)
    mz[0:2] = b"MZ"
    struct.pack_into("<I", mz, 60, 64)
    coff = struct.pack("<HHIIIHH", 0x8664 if plus else 0x14C, len(raw_sizes), 0, 0, 0,
                       (112 if plus else 96) + 128, 0x102)
    opt = bytearray((112 if plus else 96) + 128)
    struct.pack_into("<H", opt, 0, 0x20B if plus else 0x10B)
    struct.pack_into("<I", opt, 60, size_of_headers)
    struct.pack_into("<I", opt, 108 if plus else 92, 16)
    sections = b""
    pointer = size_of_headers
    for i, raw in enumerate(raw_sizes):
        sections += struct.pack("<8sIIIIIIHHI", b".s%d" % i, raw, 0x1000 * (i + 1), raw, pointer, 0, 0, 0, 0, 0)
        pointer += raw
    headers = bytes(mz) + b"PE\0\0" + coff + bytes(opt) + sections
    assert len(headers) <= size_of_headers
    body = b"".join(bytes([0x90 + i]) * raw for i, raw in enumerate(raw_sizes))
    return headers.ljust(size_of_headers, b"\0") + body


def real_or_fake_stub(name, plus):
    """The built stub when there is one (and it is a bare stub), else a crafted PE."""
    path = os.path.join(SOURCE_DIR, "dist", name)
    if os.path.isfile(path):
        with open(path, "rb") as f:
            image = f.read()
        if overlay_start(image) == len(image):
            return image
    return make_pe(plus=plus)


# --- header parser -----------------------------------------------------------

TEXT_FIELDS = {"description": 22, "title": 24, "folder": 26, "aboutText": 28, "startButton": 30,
               "promptCaption": 40, "promptText": 42}


def parse_distributable(data):
    """The header of a distributable as raw values: texts are bytes."""
    h = overlay_start(data)
    magic, archive_offset, flags, end_offset = struct.unpack_from("<IIII", data, h)

    def text_at(offset):
        assert 0 < h + offset < len(data)
        return data[h + offset:data.index(b"\0", h + offset)]

    def text(field):
        return text_at(struct.unpack_from("<h", data, h + field)[0])

    header = {
        "overlay": h, "magic": magic, "archiveOffset": archive_offset, "flags": flags,
        "endRecordOffset": end_offset, "hasCommand": struct.unpack_from("<H", data, h + 20)[0],
        "commandText": text_at(48), "promptKind": struct.unpack_from("<i", data, h + 36)[0],
    }
    for name, field in TEXT_FIELDS.items():
        header[name] = text(field)
    base_offset = struct.unpack_from("<h", data, h + 34)[0]
    if flags & 0xF000 == 0x4000:
        root = struct.unpack_from("<I", data, h + base_offset)[0]
        key = text_at(base_offset + 4)
        value = text_at(base_offset + 4 + len(key) + 1)
        header["registry"] = (root, key, value)
    else:
        header["baseSource"] = text_at(base_offset)
    return header


def unescape(text):
    """Undoes the C-style escapes of --inspect's quoted texts."""
    simple = {"r": "\r", "n": "\n", "t": "\t"}
    return re.sub(r"\\(x[0-9A-Fa-f]{2}|.)",
                  lambda m: chr(int(m.group(1)[1:], 16)) if len(m.group(1)) == 3 else simple.get(m.group(1), m.group(1)),
                  text)


def parse_inspect(output):
    """`sfxpack --inspect` output as {field: value}; quoted texts unescaped."""
    fields = {}
    for line in output.splitlines():
        if line.startswith(" ") or ": " not in line:
            continue
        key, value = line.split(": ", 1)
        if '"' in value:
            value = unescape(value[value.index('"') + 1:value.rindex('"')])
        fields[key] = value
    return fields


# --- helpers -----------------------------------------------------------------

class PackerCase(unittest.TestCase):
    """Each test class gets its own scratch folder and a stub in it."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="sfxpack-test-")
        cls.stub = os.path.join(cls.work, "stub32.exe")
        with open(cls.stub, "wb") as f:
            f.write(real_or_fake_stub("sfxstub32.exe", plus=False))
        cls.small = os.path.join(cls.work, "small")
        os.mkdir(cls.small)
        with open(os.path.join(cls.small, "a.txt"), "w") as f:
            f.write("hello\n")

    @classmethod
    def tearDownClass(cls):
        for root, dirs, files in os.walk(cls.work):
            for name in dirs + files:
                if not os.path.islink(os.path.join(root, name)):
                    os.chmod(os.path.join(root, name), 0o755)
        shutil.rmtree(cls.work)

    def run_sfxpack(self, *args):
        return subprocess.run([SFXPACK] + [str(a) for a in args], capture_output=True, text=True)

    def pack(self, *args, source=None, stub=None, name="out.exe"):
        out = os.path.join(self.work, name)
        result = self.run_sfxpack("--stub", stub or self.stub, "-o", out, *args, source or self.small)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out, "rb") as f:
            return out, f.read()

    def inspect(self, path, *args):
        return self.run_sfxpack("--inspect", path, *args)


def set_mtime(path, when):
    os.utime(path, (when, when), follow_symlinks=False)


# --- folders -----------------------------------------------------------------

class FolderPackTest(PackerCase):
    MTIME = time.mktime((2021, 6, 15, 12, 34, 57, 0, 0, -1))   # odd second: DOS time keeps 56
    FILES = {
        "Müller.txt": "Grüße aus Köln\n".encode() * 200,
        "empty.txt": b"",
        "noise.bin": os.urandom(6000),
        "readonly.txt": b"do not touch\n",
        "sub/nested.txt": b"nested " * 100,
    }
    ORDER = ["Müller.txt", "empty.txt", "noise.bin", "readonly.txt", "sub/", "sub/deeper/", "sub/nested.txt"]

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.source = os.path.join(cls.work, "tree")
        os.makedirs(os.path.join(cls.source, "sub", "deeper"))
        for name, data in cls.FILES.items():
            with open(os.path.join(cls.source, name), "wb") as f:
                f.write(data)
        os.chmod(os.path.join(cls.source, "readonly.txt"), 0o444)
        for root, dirs, files in os.walk(cls.source):
            for name in dirs + files:
                set_mtime(os.path.join(root, name), cls.MTIME)

    def test_contents_names_and_order(self):
        out, _ = self.pack(source=self.source)
        with zipfile.ZipFile(out) as archive:
            self.assertEqual(archive.namelist(), self.ORDER)
            self.assertIsNone(archive.testzip())
            for name, data in self.FILES.items():
                self.assertEqual(archive.read(name), data, name)
            # Stored in code page 437, without the UTF-8 flag.
            info = archive.getinfo("Müller.txt")
            self.assertEqual(info.flag_bits & 0x800, 0)
            self.assertEqual(info.filename.encode("cp437"), b"M\x81ller.txt")
        check = subprocess.run(["unzip", "-t", out], capture_output=True, text=True, errors="replace")
        self.assertIn("No errors detected", check.stdout, check.stdout + check.stderr)

    def test_entry_metadata(self):
        out, _ = self.pack(source=self.source)
        local = time.localtime(self.MTIME)
        expected_time = local[:5] + (local.tm_sec // 2 * 2,)
        attributes = {"sub/": 0x10, "sub/deeper/": 0x10, "readonly.txt": 0x21}
        methods = {"Müller.txt": 8, "sub/nested.txt": 8}   # the rest cannot shrink
        with zipfile.ZipFile(out) as archive:
            for info in archive.infolist():
                with self.subTest(name=info.filename):
                    self.assertEqual((info.create_system, info.create_version), (0, 20))
                    self.assertEqual(info.external_attr, attributes.get(info.filename, 0x20))
                    self.assertEqual(info.date_time, expected_time)
                    self.assertEqual(info.compress_type, methods.get(info.filename, 0))
                    self.assertEqual(info.extra, b"")

    def test_layout_and_header_offsets(self):
        out, data = self.pack(source=self.source)
        with open(self.stub, "rb") as f:
            stub = f.read()
        header = parse_distributable(data)
        self.assertEqual(data[:len(stub)], stub)
        self.assertEqual((header["overlay"], header["magic"]), (len(stub), MAGIC))
        archive = len(stub) + header["archiveOffset"]
        self.assertEqual(data[archive:archive + 4], b"PK\3\4")
        end = archive + header["endRecordOffset"]
        self.assertEqual(data[end:end + 4], b"PK\5\6")
        self.assertEqual(end + 22, len(data))
        self.assertEqual(struct.unpack_from("<H", data, end + 10)[0], len(self.ORDER))
        self.assertTrue(os.stat(out).st_mode & stat.S_IXUSR)
        result = self.inspect(out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(parse_inspect(result.stdout)["zip entries"], str(len(self.ORDER)))

    def test_levels(self):
        for level, method in ((0, 0), (1, 8), (9, 8)):
            with self.subTest(level=level):
                out, _ = self.pack("--level", level, source=self.source)
                with zipfile.ZipFile(out) as archive:
                    self.assertEqual(archive.getinfo("Müller.txt").compress_type, method)
                    self.assertIsNone(archive.testzip())

    def test_output_is_deterministic(self):
        _, first = self.pack(source=self.source, name="first.exe")
        _, second = self.pack(source=self.source, name="second.exe")
        self.assertEqual(first, second)

    def test_64_bit_stub_layout(self):
        stub64 = os.path.join(self.work, "stub64.exe")
        with open(stub64, "wb") as f:
            f.write(real_or_fake_stub("sfxstub64.exe", plus=True))
        out, data = self.pack(source=self.source, stub=stub64)
        self.assertEqual(parse_distributable(data)["overlay"], os.path.getsize(stub64))
        self.assertEqual(self.inspect(out).returncode, 0)

class FolderLinksTest(PackerCase):
    """A link in the packed folder carries a file only from inside it."""

    def tree(self, links):
        """A folder with real.txt and sub/inner.txt, a secret beside it, and
        `links` (name -> target) inside it."""
        top = tempfile.mkdtemp(dir=self.work)
        source = os.path.join(top, "in")
        os.makedirs(os.path.join(source, "sub"))
        for name, text in (("real.txt", "real"), ("sub/inner.txt", "inner"), ("../secret.txt", "secret")):
            with open(os.path.join(source, name), "w") as f:
                f.write(text)
        for name, target in links.items():
            if name.startswith("--"):
                continue
            os.symlink(target.replace("SECRET", os.path.join(top, "secret.txt")), os.path.join(source, name))
        return source

    def test_links(self):
        cases = [
            # (name, links, exit status, message or the packed files with their text)
            ("to files inside", {"ok.txt": "real.txt", "sub/up.txt": "../real.txt", "sub/via.txt": "../sub/inner.txt"},
             0, {"ok.txt": b"real", "real.txt": b"real", "sub/inner.txt": b"inner", "sub/up.txt": b"real",
                 "sub/via.txt": b"inner"}),
            ("climbing out", {"out.txt": "../secret.txt"}, 1, "outside the folder being packed"),
            ("absolute, outside", {"abs.txt": "SECRET"}, 1, "outside the folder being packed"),
            ("outside, followed on request", {"abs.txt": "SECRET", "--follow-links": ""}, 0,
             {"abs.txt": b"secret", "real.txt": b"real", "sub/inner.txt": b"inner"}),
            ("through a link inside", {"hop.txt": "sub/hop2.txt", "sub/hop2.txt": "../../secret.txt"}, 1,
             "hop.txt leads to"),
            ("to a folder inside", {"dir": "sub"}, 1, "links to folders are not followed"),
            ("to a folder outside", {"sub/up": ".."}, 1, "links to folders are not followed"),
        ]
        for name, links, status, expected in cases:
            with self.subTest(case=name):
                out = os.path.join(self.work, "links.exe")
                if os.path.exists(out):
                    os.remove(out)
                options = [name for name in links if name.startswith("--")]
                result = self.run_sfxpack("--stub", self.stub, "-o", out, *options, self.tree(links))
                self.assertEqual(result.returncode, status, result.stderr)
                if status:
                    self.assertIn(expected, result.stderr)
                    self.assertFalse(os.path.exists(out))
                    continue
                with zipfile.ZipFile(out) as archive:
                    files = {n: archive.read(n) for n in archive.namelist() if not n.endswith("/")}
                self.assertEqual(files, expected)


def local_data(data, info):
    """The bytes an entry's local header points at, up to its compressed size."""
    at = info.header_offset  # zipfile counts it from the file start
    name_length, extra_length = struct.unpack_from("<HH", data, at + 26)
    start = at + 30 + name_length + extra_length
    return data[start:start + info.compress_size]


class LzmaPackTest(PackerCase):
    """--method lzma: LZMA entries (method 14, no end marker) where they beat
    deflate, and each other file packed as --method deflate packs it."""

    WORDS = b" ".join(random.Random(14).choice([b"setup", b"library", b"install", b"folder", b"archive", b"0123",
                                                b"window", b"the", b"of"]) for _ in range(8000))
    FILES = {
        "words.txt": WORDS,                    # LZMA beats deflate
        "nested.txt": b"nested " * 100,        # deflate beats LZMA's 9-byte header and longer start
        "tiny.txt": b"hello\n",                # neither shrinks it
        "noise.bin": os.urandom(20000),
        "empty.txt": b"",
    }
    METHODS = {"words.txt": 14, "nested.txt": 8, "tiny.txt": 0, "noise.bin": 0, "empty.txt": 0}

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.source = os.path.join(cls.work, "tree")
        os.mkdir(cls.source)
        for name, data in cls.FILES.items():
            with open(os.path.join(cls.source, name), "wb") as f:
                f.write(data)
            set_mtime(os.path.join(cls.source, name), FolderPackTest.MTIME)

    def test_lzma_entries_and_fallback(self):
        out, data = self.pack("--method", "lzma", source=self.source)
        with zipfile.ZipFile(out) as archive:
            self.assertIsNone(archive.testzip())
            for name, content in self.FILES.items():
                info = archive.getinfo(name)
                with self.subTest(name=name):
                    self.assertEqual(info.compress_type, self.METHODS[name])
                    self.assertEqual(archive.read(name), content)
            words = archive.getinfo("words.txt")
            self.assertEqual(words.flag_bits & 2, 0)   # no end marker
            self.assertEqual((words.extract_version, words.create_version), (63, 63))
            self.assertEqual(archive.getinfo("nested.txt").create_version, 20)
            # Version, properties size 5, lc=3 lp=0 pb=2, then the dictionary:
            # preset 9's 64 MiB cut to the file's size rounded up to 4 KiB.
            stream = local_data(data, words)
            self.assertEqual(stream[2:5], b"\5\0\x5d")
            self.assertEqual(struct.unpack_from("<I", stream, 5)[0], (len(self.WORDS) + 4095) // 4096 * 4096)
            self.assertLess(words.compress_size, len(zlib.compress(self.WORDS, 9)))
        check = subprocess.run(["7z", "t", out], capture_output=True, text=True, errors="replace")
        self.assertIn("Everything is Ok", check.stdout, check.stdout + check.stderr)
        listing = self.inspect(out)
        self.assertEqual(listing.returncode, 0, listing.stderr)
        self.assertRegex(listing.stdout, r"(?m)^\s*lzma\b.*\"words\.txt\"$")

    def test_levels(self):
        for level in (0, 1, 6):
            with self.subTest(level=level):
                out, _ = self.pack("--method", "lzma", "--level", level, source=self.source)
                with zipfile.ZipFile(out) as archive:
                    self.assertEqual(archive.getinfo("words.txt").compress_type, 14 if level else 0)
                    self.assertIsNone(archive.testzip())

    def test_repack(self):
        made = os.path.join(self.work, "made.zip")
        subprocess.run(["zip", "-q", "-r", made, "."], cwd=self.source, check=True)
        out, _ = self.pack("--method", "lzma", "--repack", source=made)
        with zipfile.ZipFile(out) as archive:
            self.assertEqual({name: archive.read(name) for name in archive.namelist()}, self.FILES)
            self.assertEqual(archive.getinfo("words.txt").compress_type, 14)

    def test_output_is_deterministic_and_deflate_is_the_default(self):
        _, first = self.pack("--method", "lzma", source=self.source, name="first.exe")
        _, second = self.pack("--method", "lzma", source=self.source, name="second.exe")
        self.assertEqual(first, second)
        _, default = self.pack(source=self.source, name="default.exe")
        _, deflate = self.pack("--method", "deflate", source=self.source, name="deflate.exe")
        self.assertEqual(default, deflate)
        self.assertNotIn(b"PK\1\2\x3f\0", default)   # no central header made by 6.3


# --- existing ZIP files ------------------------------------------------------

class ZipInputTest(PackerCase):
    def test_zip_is_appended_unchanged(self):
        source = os.path.join(self.work, "zipsrc")
        os.makedirs(os.path.join(source, "docs"))
        for name in ("readme.txt", "docs/guide.txt"):
            with open(os.path.join(source, name), "w") as f:
                f.write(name * 50)
        zip_path = os.path.join(self.work, "made.zip")
        subprocess.run(["zip", "-q", "-r", zip_path, "."], cwd=source, check=True)
        # A comment that holds a false end-record signature: only the record
        # whose comment length reaches the file's end is the real one.
        comment = b"comment PK\5\6 inside"
        with open(zip_path, "r+b") as f:
            zip_data = f.read()
            self.assertEqual(zip_data[-22:-18], b"PK\5\6")
            zip_data = zip_data[:-2] + struct.pack("<H", len(comment)) + comment
            f.seek(0)
            f.write(zip_data)
        out, data = self.pack(source=zip_path)
        header = parse_distributable(data)
        archive = header["overlay"] + header["archiveOffset"]
        self.assertEqual(data[archive:], zip_data)
        self.assertEqual(header["endRecordOffset"], len(zip_data) - 22 - len(comment))
        # zipfile takes the last signature it sees, so only unzip can read this one.
        check = subprocess.run(["unzip", "-t", out], capture_output=True, text=True, errors="replace")
        self.assertIn("No errors detected", check.stdout, check.stdout + check.stderr)
        for name in ("docs/", "docs/guide.txt", "readme.txt"):
            self.assertIn(name, check.stdout)
        result = self.inspect(out)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(parse_inspect(result.stdout)["zip entries"], "3")


# --- ZIPs the stub cannot read as they are -----------------------------------

def end_record(data):
    at = data.rindex(b"PK\5\6")
    return at, dict(zip(("disk", "dirDisk", "diskEntries", "entries", "dirSize", "dirOffset"),
                        struct.unpack_from("<HHHHII", data, at + 4)))


def zip_view(source):
    """Python zipfile's view of an archive: {name: (bytes, date_time, read-only)}."""
    with zipfile.ZipFile(source) as archive:
        return {info.filename: (archive.read(info), info.date_time[:5] + (info.date_time[5] // 2 * 2,),
                                bool(info.external_attr & 1)) for info in archive.infolist()}


class UnreadableZipTest(PackerCase):
    """ZIPs that common tools make and the stub cannot extract whole: each is
    refused plainly, then rewritten by --repack into one that extracts."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tree = os.path.join(cls.work, "tree")
        os.makedirs(os.path.join(cls.tree, "docs"))
        files = {"readme.txt": b"read me\n" * 300, "docs/guide.txt": b"".join(b"line %d\n" % i for i in range(3000)),
                 "data.bin": bytes(range(256)) * 40, "empty.txt": b""}
        for name, content in files.items():
            with open(os.path.join(cls.tree, name), "wb") as f:
                f.write(content)
        os.chmod(os.path.join(cls.tree, "readme.txt"), 0o444)

    def zip_tree(self, name, *options):
        path = os.path.join(self.work, name)
        subprocess.run(["zip", "-q", "-r", "-X"] + list(options) + [path, "."], cwd=self.tree, check=True)
        with open(path, "rb") as f:
            return path, f.read()

    def write(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def fixtures(self):
        """(name, ZIP path, texts the refusal must hold)"""
        plain, plain_data = self.zip_tree("plain.zip")
        with open(os.path.join(self.work, "junk"), "wb") as f:
            f.write(b"junk " * 200)
        at, end = end_record(plain_data)
        miscounted = bytearray(plain_data)
        struct.pack_into("<HH", miscounted, at + 8, 7, 7)
        with zipfile.ZipFile(plain) as archive:
            last = archive.infolist()[-1].filename
        return [
            ("prefixed by cat", self.write("prefixed.zip", b"junk " * 200 + plain_data), ["1000 bytes before"]),
            ("bzip2 entries", self.zip_tree("bzip2.zip", "-Z", "bzip2")[0], ['"docs/guide.txt"', "bzip2 (method 12)"]),
            ("encrypted", self.zip_tree("encrypted.zip", "-P", "secret")[0], ['"readme.txt"', "encrypted"]),
            ("count too high", self.write("miscounted.zip", bytes(miscounted)),
             ["counts 7 entries", "only 5 central headers", 'after entry 5 "%s"' % last]),
        ]

    def test_refused_then_repacked(self):
        for name, source, messages in self.fixtures():
            with self.subTest(case=name):
                out = os.path.join(self.work, "out.exe")
                if os.path.exists(out):
                    os.remove(out)
                result = self.run_sfxpack("--stub", self.stub, "-o", out, source)
                self.assertEqual(result.returncode, 1, result.stderr)
                for message in messages:
                    self.assertIn(message, result.stderr)
                # --repack is offered where it mends the archive.
                self.assertEqual("--repack" in result.stderr, name != "encrypted", result.stderr)
                self.assertFalse(os.path.exists(out))
                repacked = self.run_sfxpack("--stub", self.stub, "-o", out, "--repack", source)
                if name == "encrypted":
                    self.assertEqual(repacked.returncode, 1)
                    for entry in ("readme.txt", "docs/guide.txt", "data.bin"):
                        self.assertIn('cannot repack "%s": it is encrypted' % entry, repacked.stderr)
                    self.assertEqual([n for n in os.listdir(self.work) if n.startswith("out.exe")], [])
                    continue
                self.assertEqual(repacked.returncode, 0, repacked.stderr)
                self.assertEqual(zip_view(out), zip_view(source))
                with open(out, "rb") as f:
                    data = f.read()
                header = parse_distributable(data)
                archive = data[header["overlay"] + header["archiveOffset"]:]
                with zipfile.ZipFile(io.BytesIO(archive)) as check:
                    self.assertEqual({i.compress_type for i in check.infolist()} - {0, 8}, set())
                    self.assertEqual(check.infolist()[0].header_offset, 0)
                inspected = self.inspect(out)
                self.assertIn("valid: yes", inspected.stdout, inspected.stderr)
                self.assertEqual([n for n in os.listdir(self.work) if n.startswith("out.exe.")], [])

    def test_entry_count_as_the_stub_walks_it(self):
        """Past the count, the stub goes on while another header ends within
        the directory's stated size; only a header beyond both is lost."""
        plain, data = self.zip_tree("counted.zip")
        at, end = end_record(data)
        with zipfile.ZipFile(plain) as archive:
            infos = archive.infolist()
        low = bytearray(data)
        struct.pack_into("<HH", low, at + 8, 2, 2)
        out, packed = self.pack(source=self.write("low.zip", bytes(low)))
        self.assertIn("valid: yes", self.inspect(out).stdout)
        short = bytearray(low)
        two_headers = sum(46 + len(i.orig_filename.encode()) + len(i.extra) + len(i.comment) for i in infos[:2])
        struct.pack_into("<I", short, at + 12, two_headers)
        result = self.run_sfxpack("--stub", self.stub, "-o", os.path.join(self.work, "short.exe"),
                                  self.write("short.zip", bytes(short)))
        self.assertEqual(result.returncode, 1)
        self.assertIn('entry 3 "%s" lies past both' % infos[2].filename, result.stderr)

    def test_repack_keeps_utf8_names_and_unix_entries(self):
        source = os.path.join(self.work, "names.zip")
        with zipfile.ZipFile(source, "w", zipfile.ZIP_BZIP2) as archive:
            archive.writestr(zipfile.ZipInfo("café/", (2001, 2, 3, 4, 5, 6)), b"")
            archive.writestr(zipfile.ZipInfo("café/naïve.txt", (2001, 2, 3, 4, 5, 8)), b"x" * 1000)
            archive.writestr(zipfile.ZipInfo("plain.txt", (1999, 12, 31, 23, 59, 58)), b"plain")
        out, data = self.pack("--repack", source=source)
        self.assertEqual(zip_view(out), zip_view(source))
        with zipfile.ZipFile(out) as archive:
            flags = {i.filename: i.flag_bits & 0x800 for i in archive.infolist()}
        self.assertEqual(flags, {"café/": 0x800, "café/naïve.txt": 0x800, "plain.txt": 0})

    def test_repack_refuses_what_cannot_be_carried(self):
        link = os.path.join(self.work, "link.zip")
        folder = tempfile.mkdtemp(dir=self.work)
        os.symlink("target.txt", os.path.join(folder, "link.txt"))
        subprocess.run(["zip", "-q", "-y", link, "link.txt"], cwd=folder, check=True)
        os.remove(os.path.join(folder, "link.txt"))
        cases = [
            ("symbolic link", link, 1, 'cannot repack "link.txt": it is a symbolic link'),
            ("not a ZIP", self.write("text.zip", b"just text" * 100), 1, "is not a ZIP archive"),
            ("folder", self.small, 1, "--repack rewrites a .zip file"),
        ]
        for name, source, status, message in cases:
            with self.subTest(case=name):
                result = self.run_sfxpack("--stub", self.stub, "-o", os.path.join(self.work, "r.exe"), "--repack",
                                          source)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(message, result.stderr)

    def test_entries_the_stub_would_not_extract(self):
        """Faults the stub meets entry by entry, each named; a valid entry beside them passes."""
        def make(entries, patch=None):
            buffer = io.BytesIO()
            with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED) as archive:
                archive.writestr("good.txt", b"good " * 100)
                for entry, content in entries:
                    archive.writestr(entry, content)
            data = bytearray(buffer.getvalue())
            if patch:
                patch(data)
            return bytes(data)

        def central(data, index):
            at = data.index(b"PK\1\2")
            for _ in range(index):
                at = data.index(b"PK\1\2", at + 4)
            return at

        def damage_data(data):
            local = struct.unpack_from("<I", data, central(data, 1) + 42)[0]
            data[local + 30 + len("bad.txt") + 5] ^= 0xFF

        def wrong_size(data):
            struct.pack_into("<I", data, central(data, 1) + 24, 12345)

        def local_outside(data):
            struct.pack_into("<I", data, central(data, 1) + 42, 0x7FFFFFF0)

        stored = zipfile.ZipInfo("stored.txt")
        cases = [
            ("name leaving the target", make([("../evil.txt", b"x")]), '"../evil.txt"', "leave the target folder"),
            ("device name", make([("aux.txt", b"x")]), '"aux.txt"', "names a device"),
            ("character Windows refuses", make([("what?.txt", b"x")]), '"what?.txt"', "does not allow"),
            # Names only the wide calls can create meet the same rules.
            ("wide name leaving the target", make([("\u65e5/../../x", b"x")]), "x", "leave the target folder"),
            ("wide name Windows refuses", make([("\u65e5?.txt", b"x")]), '"\u65e5?.txt"', "does not allow"),
            # Past the NT family's long paths; a path past 259 alone is fine.
            ("wide name too long", make([("\u65e5/" + "d/" * 16400 + "f.txt", b"x")]), "f.txt", "32,759"),
            ("name too long", make([("d/" * 16400 + "f.txt", b"x")]), "f.txt", "32,759"),
            ("empty name", make([("e", b"x")], lambda d: struct.pack_into("<H", d, central(d, 1) + 28, 0)), '""',
             "empty"),
            ("damaged deflate data", make([("bad.txt", bytes(range(256)) * 64)], damage_data), '"bad.txt"',
             "damaged"),
            ("declared size wrong", make([("bad.txt", b"abc" * 1000)], wrong_size), '"bad.txt"', "12345"),
            ("local header outside", make([("far.txt", b"abc" * 1000)], local_outside), '"far.txt"',
             "outside the file"),
            ("stored sizes differ", make([(stored, b"abc")], lambda d: struct.pack_into("<I", d, central(d, 1) + 20, 2)),
             '"stored.txt"', "sizes differ"),
            ("folder name with data", make([("dirx", b"abc")], lambda d: d.__setitem__(
                slice(None), d.replace(b"dirx", b"dir/"))), '"dir/"', "declares 3 bytes"),
            ("no data but a CRC", make([(zipfile.ZipInfo("empty.txt"), b"")],
                                       lambda d: struct.pack_into("<I", d, central(d, 1) + 16, 0x1234)),
             '"empty.txt"', "CRC-32"),
        ]
        for name, data, entry, message in cases:
            with self.subTest(case=name):
                result = self.run_sfxpack("--stub", self.stub, "-o", os.path.join(self.work, "e.exe"),
                                          self.write("entries.zip", data))
                self.assertEqual(result.returncode, 1, result.stderr)
                line = [l for l in result.stderr.splitlines() if "entry 2 " in l]
                self.assertEqual(len(line), 1, result.stderr)
                self.assertIn(entry, line[0])
                self.assertIn(message, line[0])
                self.assertNotIn("good.txt", result.stderr)
                self.assertIn("would not extract 1 of its 2 entries", result.stderr)

    def test_names_beyond_code_page_1252_pass_with_a_note(self):
        """Japanese, Cyrillic and Polish names: the NT family extracts them, Windows 9x would refuse them."""
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w") as archive:
            for name in ("\u65e5\u672c/\u30d5\u30a1\u30a4\u30eb.txt", "\u041f\u0440\u0438\u0432\u0435\u0442.txt",
                         "\u0141\u00f3d\u017a.txt", "caf\u00e9.txt"):
                archive.writestr(name, b"x")
        result = self.run_sfxpack("--stub", self.stub, "-o", os.path.join(self.work, "w.exe"),
                                  self.write("wide.zip", buffer.getvalue()))
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("warning", result.stderr)
        self.assertIn("3 names", result.stderr)
        self.assertIn("95", result.stderr)
        # A folder with such names is packed with them in UTF-8 (bit 11) and
        # the names the code pages hold in OEM, as the tools store them; in a
        # folder with such a name every name below it is UTF-8 too.
        folder = tempfile.mkdtemp(dir=self.work)
        for name in ("\u65e5\u672c/plain.txt", "\u041f\u0440\u0438\u0432\u0435\u0442.txt", "\u20acuro.txt",
                     "caf\u00e9.txt", "plain.txt"):
            os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
            with open(os.path.join(folder, name), "w") as f:
                f.write(name)
        out = os.path.join(self.work, "f.exe")
        result = self.run_sfxpack("--stub", self.stub, "-o", out, folder)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertIn("3 names", result.stderr)       # the euro sign is in code page 1252
        self.assertEqual(result.stderr.count("warning"), 1, result.stderr)
        with zipfile.ZipFile(out) as packed:
            utf8 = {i.filename: bool(i.flag_bits & 0x800) for i in packed.infolist()}
            self.assertEqual(packed.read("\u65e5\u672c/plain.txt"), "\u65e5\u672c/plain.txt".encode())
        self.assertEqual(utf8, {"caf\u00e9.txt": False, "plain.txt": False, "\u041f\u0440\u0438\u0432\u0435\u0442.txt": True,
                                "\u20acuro.txt": True, "\u65e5\u672c/": True, "\u65e5\u672c/plain.txt": True})
        # Invalid UTF-8 is still refused.
        data = bytearray(buffer.getvalue())
        for at in (data.index("caf\u00e9".encode()), data.rindex("caf\u00e9".encode())):
            data[at + 3] = 0xC3
            data[at + 4] = 0x28
        result = self.run_sfxpack("--stub", self.stub, "-o", os.path.join(self.work, "b.exe"),
                                  self.write("bad.zip", bytes(data)))
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("not valid UTF-8", result.stderr)


# --- the corpus ----------------------------------------------------------------

class CorpusTest(PackerCase):
    """sfxpack's answer for every archive of the corpus (tests/e2e/corpus.py),
    as it stands and with --repack; the e2e group `corpus` holds the stub's
    tree against the same items."""

    def answer(self, source, *options):
        out = os.path.join(self.work, "corpus.exe")
        if os.path.exists(out):
            os.remove(out)
        result = self.run_sfxpack("--stub", self.stub, "-o", out, *options, source)
        self.assertNotIn("(null)", result.stderr)
        self.assertEqual(os.path.exists(out), result.returncode == 0, result.stderr)
        return result

    def test_verdicts(self):
        sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
        import corpus
        for item in corpus.ITEMS:
            with self.subTest(item=item.name):
                try:
                    source = item.make(self.work)
                except FileNotFoundError as missing:
                    self.skipTest("%s is not installed" % missing)
                result = self.answer(str(source))
                self.assertEqual(result.returncode == 0, item.accepted, result.stderr)
                for text in item.says:
                    self.assertIn(text, result.stderr)
                if item.repacked is None:
                    continue
                result = self.answer(str(source), "--repack")
                self.assertEqual(result.returncode == 0, item.repacked, result.stderr)
                for text in item.repack_says:
                    self.assertIn(text, result.stderr)

    def test_duplicates_allowed_on_purpose(self):
        sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
        import corpus
        for name in ("case-collision", "same-name-twice", "cyrillic-case"):
            with self.subTest(item=name):
                source = [i for i in corpus.ITEMS if i.name == name][0].make(self.work)
                result = self.answer(str(source), "--allow-duplicates")
                self.assertEqual(result.returncode, 0, result.stderr)
        # A file where a folder must be is lost whatever was meant.
        source = [i for i in corpus.ITEMS if i.name == "file-where-a-folder-must-be"][0].make(self.work)
        result = self.answer(str(source), "--allow-duplicates")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn("needs a folder", result.stderr)

    def test_damaged_deflate64_is_named(self):
        sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
        import corpus
        try:
            source = [i for i in corpus.ITEMS if i.name == "deflate64"][0].make(self.work)
        except FileNotFoundError as missing:
            self.skipTest("%s is not installed" % missing)
        with zipfile.ZipFile(source) as archive:
            info = archive.getinfo("big.txt")
        data = bytearray(source.read_bytes())
        name_length, extra_length = struct.unpack_from("<HH", data, info.header_offset + 26)
        data[info.header_offset + 30 + name_length + extra_length + info.compress_size // 2] ^= 0x55
        damaged = os.path.join(self.work, "damaged64.zip")
        with open(damaged, "wb") as f:
            f.write(data)
        result = self.answer(damaged, "--repack")
        self.assertEqual(result.returncode, 1, result.stderr)
        self.assertIn('cannot repack "big.txt"', result.stderr)
        self.assertNotIn("sub/more.txt", result.stderr)

    def test_repack_keeps_names_times_and_hosts(self):
        """--repack writes each name as the directory gives it, with its
        flag, host and MS-DOS time; a link becomes its file's copy."""
        sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "e2e"))
        import corpus
        members = [corpus.Member("a.txt", b"central", local_name="b.txt"),
                   corpus.Member("\u041f\u0440\u0438\u0432\u0435\u0442.txt".encode("koi8_r"), b"koi8", corpus.UNIX),
                   corpus.Member("caf\u00e9/", host=corpus.UNIX, flags=corpus.UTF8),
                   corpus.Member("caf\u00e9/real.txt", b"real", corpus.UNIX, corpus.UTF8),
                   corpus.Member("caf\u00e9/link.txt", host=corpus.UNIX, flags=corpus.UTF8, link="real.txt")]
        source = corpus.write_zip(os.path.join(self.work, "kept.zip"), members)
        out, data = self.pack("--repack", source=str(source))
        header = parse_distributable(data)
        with zipfile.ZipFile(io.BytesIO(data[header["overlay"] + header["archiveOffset"]:])) as archive:
            infos = archive.infolist()
            self.assertEqual([i.orig_filename.encode("cp437") if not i.flag_bits & 0x800 else i.filename.encode()
                              for i in infos], [m.name for m in members])
            self.assertEqual([i.create_system for i in infos], [m.host for m in members])
            self.assertEqual([i.flag_bits & 0x800 for i in infos], [m.flags for m in members])
            self.assertEqual({i.date_time for i in infos}, {(2025, 1, 1, 12, 0, 0)})
            self.assertEqual(archive.read(infos[4]), b"real")
            self.assertEqual(archive.read(infos[0]), b"central")


# --- header options ----------------------------------------------------------

DEFAULTS = {
    "flags": 0, "hasCommand": 0, "commandText": b"", "promptKind": PROMPT_NONE, "baseSource": b"",
    "title": b"Self-Extracting ZIP Archive", "startButton": b"Install", "description": b"",
    "folder": b"", "aboutText": b"", "promptCaption": b"", "promptText": b"",
}

# (name, options, header values that differ from DEFAULTS, inspect lines expected)
OPTION_CASES = [
    ("defaults", [], {}, {"promptKind": "0xFFFFFFFF none", "base": "0x0000 current"}),
    ("texts in code page 1252 with CR LF",
     ["--title", "Café € Setup", "--folder", "Acme\\Tools", "--description", "Installs\nthe tools",
      "--about", "Line 1\r\nLine 2\rLine 3", "--start-button", "Go", "--command", "setup.exe /q"],
     {"title": b"Caf\xe9 \x80 Setup", "folder": b"Acme\\Tools", "description": b"Installs\r\nthe tools",
      "aboutText": b"Line 1\r\nLine 2\r\nLine 3", "startButton": b"Go", "hasCommand": 1,
      "commandText": b"setup.exe /q"},
     {"title": "Café € Setup", "folder": "Acme\\Tools", "aboutText": "Line 1\r\nLine 2\r\nLine 3",
      "commandText": "setup.exe /q", "hasCommand": "1"}),
    ("every flag, temp base",
     ["--temp-folder", "--fixed-folder", "--delete-temp", "--auto-start", "--summary", "--no-dialog",
      "--overwrite-all", "--base", "temp"],
     {"flags": 0x107F},
     {"flags": "0x0000107F temp-folder fixed-folder delete-temp auto-start summary no-dialog overwrite-all",
      "base": "0x1000 temp"}),
    ("the flags older stubs ignore",
     ["--exit-code-from-command", "--create-folder", "--command", "setup.exe"],
     {"flags": 0x0180, "hasCommand": 1, "commandText": b"setup.exe"},
     {"flags": "0x00000180 exit-code-from-command create-folder"}),
    ("windows base", ["--base", "windows"], {"flags": 0x2000}, {"base": "0x2000 windows"}),
    ("system base", ["--base", "system", "--summary"], {"flags": 0x3010}, {"base": "0x3000 system"}),
    ("environment base", ["--base", "env:ACME_HOME"], {"flags": 0x5000, "baseSource": b"ACME_HOME"},
     {"base": "0x5000 env", "baseSource": "ACME_HOME"}),
    ("registry base with value", ["--base", "registry:HKLM\\Software\\Acme:Install Dir"],
     {"flags": 0x4000, "registry": (HKLM, b"Software\\Acme", b"Install Dir")},
     {"registryRoot": "0x80000002 HKLM", "registryKey": "Software\\Acme", "registryValue": "Install Dir"}),
    ("registry base, default value", ["--base", "registry:hkcu\\Software\\Acme"],
     {"flags": 0x4000, "registry": (HKCU, b"Software\\Acme", b"")},
     {"registryRoot": "0x80000001 HKCU", "registryValue": ""}),
    ("registry roots HKCR and HKU", ["--base", "registry:HKEY_CLASSES_ROOT\\x"],
     {"flags": 0x4000, "registry": (HKCR, b"x", b"")}, {"registryRoot": "0x80000000 HKCR"}),
    ("registry root HKU", ["--base", "registry:HKU\\.DEFAULT\\Env:Path"],
     {"flags": 0x4000, "registry": (HKU, b".DEFAULT\\Env", b"Path")}, {"registryRoot": "0x80000003 HKU"}),
    ("agree prompt from a file", ["--prompt", "agree", "--prompt-caption", "Licence", "--prompt-file", "@licence"],
     {"promptKind": PROMPT_AGREE, "promptCaption": b"Licence", "promptText": b"Terms \x96 read\r\nthem.\r\n"},
     {"promptKind": "0x80000004 agree", "promptText": "Terms – read\r\nthem.\r\n"}),
    ("about text from a file", ["--about-file", "@licence"],
     {"aboutText": b"Terms \x96 read\r\nthem.\r\n"}, {}),
    ("ok prompt", ["--prompt", "ok", "--prompt-text", "Hi"], {"promptKind": PROMPT_OK, "promptText": b"Hi"},
     {"promptKind": "0x80000000 ok"}),
    ("okcancel prompt", ["--prompt", "okcancel"], {"promptKind": PROMPT_OKCANCEL},
     {"promptKind": "0x80000001 okcancel"}),
    ("yesno prompt", ["--prompt", "yesno"], {"promptKind": PROMPT_YESNO}, {"promptKind": "0x80000002 yesno"}),
    ("message-box prompt, hex", ["--prompt", "box:0x24"], {"promptKind": 0x24}, {"promptKind": "0x00000024 box:0x24"}),
    ("message-box prompt, decimal", ["--prompt", "box:36"], {"promptKind": 36}, {}),
    ("message-box prompt, style 0", ["--prompt", "box:0"], {"promptKind": 0}, {"promptKind": "0x00000000 box:0x0"}),
    ("code page 1250", ["--codepage", "1250", "--title", "Łódź"], {"title": b"\xa3\xf3d\x9f"}, {"title": "Łódź"}),
]


class HeaderOptionsTest(PackerCase):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.licence = os.path.join(cls.work, "licence.txt")
        with open(cls.licence, "wb") as f:
            f.write("\ufeffTerms – read\nthem.\n".encode())

    def test_every_option_round_trips(self):
        for name, options, differences, inspected in OPTION_CASES:
            with self.subTest(case=name):
                options = [self.licence if o == "@licence" else o for o in options]
                out, data = self.pack(*options)
                header = parse_distributable(data)
                expected = dict(DEFAULTS, **differences)
                if "registry" in expected:
                    del expected["baseSource"]
                self.assertEqual({k: header[k] for k in expected}, expected)
                self.assertEqual(header["archiveOffset"], data.index(b"PK\3\4", header["overlay"]) - header["overlay"])
                codepage = options[options.index("--codepage") + 1] if "--codepage" in options else "1252"
                result = self.inspect(out, "--codepage", codepage)
                self.assertEqual(result.returncode, 0, result.stderr)
                fields = parse_inspect(result.stdout)
                self.assertEqual(fields["magic"], "0x45537353")
                self.assertEqual(fields["title"], header["title"].decode("cp" + codepage))
                for key, value in inspected.items():
                    self.assertEqual(fields.get(key), value, key)

    def test_long_text_may_run_past_the_offset_reach(self):
        # Only where a text starts is limited; the longest is placed last.
        out, data = self.pack("--about", "a" * 40000, "--title", "t" * 200)
        header = parse_distributable(data)
        self.assertEqual(header["aboutText"], b"a" * 40000)
        self.assertEqual(self.inspect(out).returncode, 0)


# --- refusals ----------------------------------------------------------------

class ErrorTest(PackerCase):
    def write(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def folder_with(self, name):
        folder = tempfile.mkdtemp(dir=self.work)
        with open(os.path.join(folder, name), "w") as f:
            f.write("x")
        return folder

    def test_refusals_leave_no_output(self):
        stub = make_pe()
        cases = [
            # (name, arguments before INPUT, INPUT, exit status, text expected in the message)
            ("title outside code page", ["--title", "日本語"], None, 1, "U+65E5"),
            ("prompt outside code page", ["--prompt-text", "Ω"], None, 1, "--prompt-text"),
            ("registry key outside code page", ["--base", "registry:HKLM\\Ω"], None, 1, "registry"),
            ("header texts beyond 32 KiB",
             ["--about", "a" * 17000, "--prompt-text", "p" * 17000, "--description", "d" * 17000], None, 1, "32767"),
            ("command beyond 32 KiB", ["--command", "c" * 33000], None, 1, "32767"),
            ("inf command with arguments", ["--command", '"my setup.INF" /q'], None, 2, "no room for arguments"),
            ("stub with data after its image", ["--stub", self.write("long.exe", stub + b"SsSE")], None, 1,
             "after its image"),
            ("stub cut off", ["--stub", self.write("short.exe", stub[:-1])], None, 1, "cut off"),
            ("stub not an executable", ["--stub", self.write("text.exe", b"hello")], None, 1, "MZ"),
            ("stub missing", ["--stub", os.path.join(self.work, "none.exe")], None, 1, "--stub"),
            ("name that is not UTF-8", [], self.folder_with(os.fsdecode(b"\xff.txt")), 1, "not UTF-8"),
            ("name Windows refuses", [], self.folder_with("a:b.txt"), 1, "Windows"),
            ("empty folder", [], tempfile.mkdtemp(dir=self.work), 1, "empty"),
            ("input not a ZIP", [], self.write("notzip.zip", b"PK\3\4 not really" * 10), 1, "end of central"),
            ("missing input", [], os.path.join(self.work, "nothing"), 1, "nothing"),
            ("level out of range", ["--level", "10"], None, 2, "--level"),
            ("unknown method", ["--method", "bzip2"], None, 2, "--method takes deflate or lzma"),
            ("negative box style", ["--prompt", "box:-1"], None, 2, "--prompt"),
            ("unknown registry root", ["--base", "registry:HKXX\\k"], None, 2, "HKCU"),
            ("environment name missing", ["--base", "env:"], None, 2, "env"),
            ("unknown option", ["--titel", "x"], None, 2, "unknown option"),
            ("about given twice", ["--about", "x", "--about-file", self.write("about.txt", b"y")], None, 2,
             "not both"),
        ]
        out = os.path.join(self.work, "refused", "out.exe")
        os.makedirs(os.path.dirname(out))
        for name, options, source, status, message in cases:
            with self.subTest(case=name):
                options = options if "--stub" in options else ["--stub", self.stub] + options
                result = self.run_sfxpack(*options, "-o", out, source or self.small)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(message, result.stderr)
                self.assertEqual(os.listdir(os.path.dirname(out)), [])

    def test_output_that_is_an_input_is_refused(self):
        """The output is none of the files the run reads, whatever name it is
        given; the publisher's file stays as it was."""
        folder = tempfile.mkdtemp(dir=self.work)
        os.makedirs(os.path.join(folder, "in", "sub"))
        with zipfile.ZipFile(os.path.join(folder, "in.zip"), "w") as archive:
            archive.writestr("a.txt", "a")
        os.link(os.path.join(folder, "in.zip"), os.path.join(folder, "hard.zip"))
        shutil.copy(self.stub, os.path.join(folder, "stub.exe"))
        for name in ("in/sub/a.txt", "about.txt"):
            with open(os.path.join(folder, name), "w") as f:
                f.write("text")
        cases = [
            # (output, arguments before INPUT, INPUT, text expected in the message)
            ("in.zip", [], "in.zip", "the output in.zip is the input in.zip itself"),
            ("./in/../in.zip", [], "in.zip", "is the input in.zip itself"),
            ("hard.zip", ["--repack"], "in.zip", "the output hard.zip is the input in.zip itself"),
            ("stub.exe", ["--stub", "stub.exe"], "in", "the output stub.exe is the stub stub.exe itself"),
            ("about.txt", ["--about-file", "about.txt"], "in", "is the --about-file about.txt itself"),
            ("in/sub/a.txt", [], "in", "is in/sub/a.txt in the folder being packed"),
        ]
        for output, options, source, message in cases:
            with self.subTest(output=output):
                with open(os.path.join(folder, output), "rb") as f:
                    before = f.read()
                options = options if "--stub" in options else ["--stub", self.stub] + options
                result = subprocess.run([SFXPACK] + options + ["-o", output, source], cwd=folder,
                                        capture_output=True, text=True)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(message, result.stderr)
                with open(os.path.join(folder, output), "rb") as f:
                    self.assertEqual(f.read(), before)

    def test_messages_name_the_cause_and_the_exit_status(self):
        cases = [
            # (name, arguments, exit status, text expected on stderr)
            ("no arguments", [], 2, "Usage: sfxpack"),
            ("mistyped option", ["--titel", "x"], 2, "did you mean --title?"),
            ("mistyped flag", ["--no-dialgo"], 2, "did you mean --no-dialog?"),
            ("unknown option, nothing near", ["--xyzzy"], 2, "unknown option --xyzzy (see"),
            ("prompt file missing", ["--prompt-file", os.path.join(self.work, "none.txt")], 1,
             "--prompt-file: cannot read %s: No such file" % os.path.join(self.work, "none.txt")),
            ("prompt file is a folder", ["--prompt-file", self.small], 1, "is a folder"),
            ("about file missing", ["--about-file", os.path.join(self.work, "none.txt")], 1, "--about-file"),
            ("output folder missing", ["-o", os.path.join(self.work, "nowhere", "out.exe")], 1,
             "the output folder %s does not exist" % os.path.join(self.work, "nowhere")),
        ]
        for name, options, status, message in cases:
            with self.subTest(case=name):
                if options and "-o" not in options:
                    options = ["--stub", self.stub, "-o", os.path.join(self.work, "m.exe")] + options + [self.small]
                elif options:
                    options = ["--stub", self.stub] + options + [self.small]
                result = self.run_sfxpack(*options)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(message, result.stderr)

    def test_command_the_archive_does_not_hold_is_warned_about(self):
        folder = tempfile.mkdtemp(dir=self.work)
        os.makedirs(os.path.join(folder, "bin"))
        for name in ("bin/Setup.EXE", "readme.txt"):
            with open(os.path.join(folder, name), "w") as f:
                f.write("x")
        cases = [
            # (command, warned)
            ("bin\\setup.exe /q", False),
            ("bin/setup", False),              # no extension: .com, .exe, .bat, .cmd tried
            ("./bin/../readme.TXT", False),
            ("cmd /c echo", False),
            ("MSIEXEC.exe /i x.msi", False),
            ("C:\\Tools\\x.exe", False),
            ("\\\\server\\share\\x.exe", False),
            ("setup.bat", True),
            ("bin\\setup.bat", True),
            ('"bin\\set up" /q', True),
            ("readme", True),                  # an extension other than the four is not tried
            ("..\\x.exe", True),
            ("tools\\cmd.exe", True),        # a system program's name in a folder of the archive
        ]
        for command, warned in cases:
            with self.subTest(command=command):
                result = self.run_sfxpack("--stub", self.stub, "-o", os.path.join(self.work, "c.exe"),
                                          "--command", command, folder)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr.count("warning"), 1 if warned else 0, result.stderr)

    def test_settings_that_leave_a_question_or_do_nothing_are_warned_about(self):
        cases = [
            # (options, warned)
            (["--no-dialog", "--folder", "Tool"], True),         # the folder may not exist: the user is asked
            (["--no-dialog", "--folder", "Tool", "--create-folder"], False),
            (["--no-dialog", "--base", "temp"], False),           # the base itself exists
            (["--folder", "Tool"], False),                        # the dialog asks anyway
            (["--exit-code-from-command"], True),                 # no command to wait for
            (["--exit-code-from-command", "--command", "cmd /c exit 3"], False),
        ]
        for options, warned in cases:
            with self.subTest(options=options):
                result = self.run_sfxpack("--stub", self.stub, "-o", os.path.join(self.work, "w.exe"),
                                          *options, self.small)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr.count("warning"), 1 if warned else 0, result.stderr)

    def test_help_tells_the_exit_statuses_and_names_in_utf8(self):
        help_text = self.run_sfxpack("--help").stdout
        for line in ("Exit status:", "  0  ", "  1  ", "  2  ", "stored in UTF-8"):
            self.assertIn(line, help_text)

    def test_missing_output_is_a_usage_error(self):
        result = self.run_sfxpack("--stub", self.stub, self.small)
        self.assertEqual(result.returncode, 2)
        self.assertIn("-o", result.stderr)


class InspectTest(PackerCase):
    def test_damaged_distributables_are_invalid(self):
        out, data = self.pack()
        header = parse_distributable(data)
        end = header["overlay"] + header["archiveOffset"] + header["endRecordOffset"]
        count = struct.unpack_from("<H", data, end + 10)[0]
        with open(self.stub, "rb") as f:
            stub = f.read()
        cases = [
            ("bare stub", stub, "nothing is appended"),
            ("wrong magic", data[:header["overlay"]] + b"SsSe" + data[header["overlay"] + 4:], "SsSE"),
            ("last byte missing", data[:-1], "incomplete"),
            ("end record signature", data[:end] + b"PK\0\0" + data[end + 4:], "end of central"),
            ("more entries promised", data[:end + 8] + struct.pack("<HH", count + 1, count + 1) + data[end + 12:],
             "missing or damaged"),
            ("no entries", data[:end + 8] + struct.pack("<HHII", 0, 0, 0, header["endRecordOffset"]) + data[end + 16:],
             "no entries"),
            ("title without terminator", data[:header["overlay"] + 24] + struct.pack("<h", 0x7FFF)
             + data[header["overlay"] + 26:], "incomplete"),
        ]
        for name, image, message in cases:
            with self.subTest(case=name):
                path = os.path.join(self.work, "damaged.exe")
                with open(path, "wb") as f:
                    f.write(image)
                result = self.inspect(path)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(message, result.stderr)
                self.assertNotIn("valid: yes", result.stdout)


class InspectForPeopleTest(PackerCase):
    """--inspect opens with what the distributable does, says which stub is
    inside, heads its entry list and shows names as they will be created."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.tree = os.path.join(cls.work, "people")
        os.makedirs(os.path.join(cls.tree, "bin"))
        for name, size in (("R\u00e9sum\u00e9.txt", 3000), ("\u65e5\u672c.txt", 600), ("bin/setup.exe", 100)):
            with open(os.path.join(cls.tree, name), "wb") as f:
                f.write(b"x" * size)

    def test_summary_line_comes_first(self):
        cases = [
            (["--base", "env:ProgramFiles", "--folder", "MyTool", "--prompt", "agree", "--command", "bin\\setup.exe /q"],
             "Extracts 3 files (3.6 KB) into %ProgramFiles%\\MyTool after the user accepts an agreement, "
             "then runs bin\\setup.exe /q."),
            (["--base", "temp", "--temp-folder", "--delete-temp", "--no-dialog", "--command", "bin\\setup"],
             "Extracts 3 files (3.6 KB) into a new temporary folder in %TEMP%, without a dialog, then runs "
             "bin\\setup, waits for it and deletes the folder."),
            (["--folder", "C:\\Tools", "--prompt", "yesno", "--auto-start"],
             "Extracts 3 files (3.6 KB) into C:\\Tools after the user says yes to a question, starting at once."),
            ([], "Extracts 3 files (3.6 KB) into the folder it is run from."),
        ]
        for options, expected in cases:
            with self.subTest(options=options):
                out, _ = self.pack(*options, source=self.tree)
                result = self.inspect(out)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.splitlines()[0], expected)

    def test_stub_headers_and_names(self):
        for arch, plus in (("32-bit", False), ("64-bit", True)):
            with self.subTest(arch=arch):
                stub = os.path.join(self.work, "stub-%s.exe" % arch)
                with open(stub, "wb") as f:
                    f.write(real_or_fake_stub("sfxstub64.exe" if plus else "sfxstub32.exe", plus=plus))
                out, data = self.pack(source=self.tree, stub=stub)
                lines = self.inspect(out).stdout.splitlines()
                self.assertIn("stub: %s" % arch, "\n".join(lines))
                self.assertIn("%d bytes" % overlay_start(data), [l for l in lines if l.startswith("stub:")][0])
                heading = lines.index([l for l in lines if l.startswith("zip entries:")][0]) + 1
                self.assertEqual(lines[heading].split(), ["method", "size", "packed", "attribute", "local", "header",
                                                          "name"])
                names = [unescape(l[l.index('"') + 1:l.rindex('"')]) for l in lines[heading + 1:] if l.startswith("  ")]
                # Résumé.txt is stored in code page 437, 日本.txt in UTF-8 (bit 11).
                self.assertEqual(names, ["R\u00e9sum\u00e9.txt", "bin/", "bin/setup.exe", "\u65e5\u672c.txt"])


def with_certificate_table(data, at=None, size=None, pad=True):
    """`data` with a certificate table appended as signing tools append it
    (the file padded to 8 bytes, then one WIN_CERTIFICATE) and the security
    directory pointing at it; `at` and `size` override what the directory says."""
    image = bytearray(data)
    if pad:
        image += b"\0" * (-len(image) % 8)
    table = len(image)
    certificate = b"\x30\x82" + bytes(254)
    image += struct.pack("<IHH", 8 + len(certificate), 0x200, 2) + certificate
    directory = peimage.parse(image).OPTIONAL_HEADER.DATA_DIRECTORY[4].get_file_offset()  # security
    struct.pack_into("<II", image, directory, table if at is None else at,
                     len(image) - table if size is None else size)
    return bytes(image)


class SignatureTest(PackerCase):
    """A signature added after packing goes after the archive, which the
    header still finds; --inspect says whether one is there and where."""

    def inspect_image(self, image):
        path = os.path.join(self.work, "signed.exe")
        with open(path, "wb") as f:
            f.write(image)
        return self.inspect(path)

    def test_unsigned_and_signed(self):
        out, data = self.pack()
        self.assertEqual(parse_inspect(self.inspect(out).stdout)["signature"], "none")
        result = self.inspect_image(with_certificate_table(data))
        self.assertEqual(result.returncode, 0, result.stderr)
        table = len(data) + (-len(data) % 8)
        self.assertEqual(parse_inspect(result.stdout)["signature"],
                         "certificate table at %d, 264 bytes, after the archive" % table)
        self.assertIn("valid: yes", result.stdout)

    def test_table_that_overlaps_the_archive_or_runs_past_the_end(self):
        out, data = self.pack()
        header = parse_distributable(data)
        end = header["overlay"] + header["archiveOffset"] + header["endRecordOffset"]
        cases = [
            ("starts inside the archive", with_certificate_table(data, at=end), "inside the archive"),
            ("runs past the end", with_certificate_table(data, size=4096), "past the end"),
        ]
        for name, image, message in cases:
            with self.subTest(case=name):
                result = self.inspect_image(image)
                self.assertEqual(result.returncode, 1, result.stdout)
                self.assertIn(message, result.stderr)
                self.assertNotIn("valid: yes", result.stdout)

    @unittest.skipUnless(shutil.which("osslsigncode") and shutil.which("openssl"), "osslsigncode or openssl missing")
    def test_signed_by_osslsigncode(self):
        out, data = self.pack()
        key, cert = os.path.join(self.work, "key.pem"), os.path.join(self.work, "cert.pem")
        signed = os.path.join(self.work, "signed.exe")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=Throwaway test signer", "-keyout", key, "-out", cert],
                       check=True, capture_output=True)
        if os.path.exists(signed):
            os.remove(signed)
        subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-h", "sha256",
                        "-in", out, "-out", signed], check=True, capture_output=True)
        result = self.inspect(signed)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertTrue(parse_inspect(result.stdout)["signature"].endswith("after the archive"), result.stdout)
        overlay = overlay_start(data)
        with open(signed, "rb") as f:
            self.assertEqual(f.read()[overlay:len(data)], data[overlay:], "header and archive unchanged")


class DefaultStubTest(PackerCase):
    def test_stub_beside_the_binary(self):
        folder = os.path.join(self.work, "bin")
        os.mkdir(folder)
        packer = shutil.copy(SFXPACK, folder)
        stubs = {"32": make_pe(raw_sizes=(0x200,)), "64": make_pe(plus=True, raw_sizes=(0x600,))}
        out = os.path.join(self.work, "default.exe")
        missing = subprocess.run([packer, "-o", out, self.small], capture_output=True, text=True)
        self.assertEqual(missing.returncode, 1)
        self.assertIn("sfxstub32.exe", missing.stderr)
        for arch, image in stubs.items():
            with open(os.path.join(folder, "sfxstub%s.exe" % arch), "wb") as f:
                f.write(image)
        for arch, image in stubs.items():
            with self.subTest(arch=arch):
                args = [packer, "-o", out, self.small] + (["--arch", "64"] if arch == "64" else [])
                result = subprocess.run(args, capture_output=True, text=True)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(out, "rb") as f:
                    self.assertEqual(f.read(len(image)), image)

    def test_help_names_every_option(self):
        result = self.run_sfxpack("--help")
        self.assertEqual(result.returncode, 0)
        for option in ("--stub", "--arch", "--level", "--codepage", "--oem-codepage", "--title", "--folder",
                       "--base", "--temp-folder", "--fixed-folder", "--delete-temp", "--auto-start", "--summary",
                       "--no-dialog", "--overwrite-all", "--description", "--about", "--about-file",
                       "--start-button", "--prompt", "--prompt-caption", "--prompt-text", "--prompt-file",
                       "--command", "--inspect", "--repack", "--no-check", "registry:ROOT\\KEY[:VALUE]", "box:STYLE",
                       "--create-folder", "--exit-code-from-command", "--allow-duplicates"):
            self.assertIn(option, result.stdout)
        # The distributable's own switches, for whoever deploys it.
        for switch in ("/?", "/s", "/q", "/d PATH", "/x", "/o:all", "/n", "/log PATH", "/wait", "Exit codes"):
            self.assertIn(switch, result.stdout)


# --- arguments from files, versions, reproducible times ----------------------

def project_version():
    with open(os.path.join(SOURCE_DIR, "VERSION")) as f:
        return f.read().strip()


class VersionTest(PackerCase):
    def test_version_of_sfxpack_and_of_the_stub_inside(self):
        result = self.run_sfxpack("--version")
        self.assertEqual((result.returncode, result.stdout), (0, "sfxpack %s\n" % project_version()))
        fake = os.path.join(self.work, "fake.exe")
        with open(fake, "wb") as f:
            f.write(make_pe())
        stubs = [(fake, "release unknown")]
        if parse_inspect_stub_is_real(self.stub):
            stubs.append((self.stub, "sfx " + project_version()))
        for stub, named in stubs:
            with self.subTest(stub=named):
                out, _ = self.pack(stub=stub)
                line = [l for l in self.inspect(out).stdout.splitlines() if l.startswith("stub:")][0]
                self.assertIn(", %s, " % named, line)


def parse_inspect_stub_is_real(path):
    with open(path, "rb") as f:
        return b'name="SfxStub"' in f.read()


class ArgumentFileTest(PackerCase):
    """@FILE and --config FILE, read back from the header they lead to."""

    def write(self, name, data):
        path = os.path.join(self.work, name)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("utf-8"))
        return path

    def packed(self, *args):
        out = os.path.join(self.work, "args.exe")
        result = self.run_sfxpack(*args)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out, "rb") as f:
            return parse_distributable(f.read())

    def common(self):
        return ["--stub", self.stub, "-o", os.path.join(self.work, "args.exe")]

    def test_response_file_is_split_as_windows_splits_a_command_line(self):
        cases = [
            # (file text, title, description)
            (b"\xef\xbb\xbf--title\n\"Two  blanks\"\n", b"Two  blanks", b""),
            ("--title \"Gr\u00fc\u00dfe aus K\u00f6ln\"\r\n\r\n   --description   plain\r\n".encode(),
             "Gr\u00fc\u00dfe aus K\u00f6ln".encode("cp1252"), b"plain"),
            # Backslashes are literal except before a quote, where each pair is one.
            (b'--title say\\"hi\\" --description "a\\\\b \\\\\\"q\\\\\\""\n', b'say"hi"', b'a\\\\b \\"q\\"'),
            (b'--title "in ""quotes"""\n--description ""\n', b'in "quotes"', b""),
        ]
        for text, title, description in cases:
            with self.subTest(text=text):
                response = self.write("args.txt", text)
                header = self.packed(*self.common(), "@" + response, self.small)
                self.assertEqual((header["title"], header["description"]), (title, description))

    def test_response_file_in_its_place_and_where_it_is_no_file(self):
        response = self.write("title.txt", "--title FromFile\n")
        header = self.packed(*self.common(), "@" + response, "--title", "Later", self.small)
        self.assertEqual(header["title"], b"Later")
        header = self.packed(*self.common(), "--title", "Earlier", "@" + response, self.small)
        self.assertEqual(header["title"], b"FromFile")
        # As an option's value, or after --, an @ is text.
        header = self.packed(*self.common(), "--title", "@" + response, self.small)
        self.assertEqual(header["title"], ("@" + response).encode())
        input_at = os.path.join(self.work, "@in")
        shutil.copytree(self.small, input_at, dirs_exist_ok=True)
        self.packed(*self.common(), "--", input_at)

    def test_config_keys_repeat_and_the_command_line_wins(self):
        config = self.write("setup.conf", "\ufeff# packed by CI\n\n"
                                          "title = From the file\n"
                                          "  description =  blanks trimmed  \n"
                                          "folder = Tool\n"
                                          "summary\n"
                                          "auto-start = true\n"
                                          "no-dialog = false\n"
                                          "command = \"C:\\Program Files\\x.exe\" /s\n")
        header = self.packed("--title", "From the command line", "--config", config, *self.common(), self.small)
        self.assertEqual(header["title"], b"From the command line")
        self.assertEqual(header["description"], b"blanks trimmed")
        self.assertEqual(header["folder"], b"Tool")
        self.assertEqual(header["commandText"], b'"C:\\Program Files\\x.exe" /s')
        self.assertEqual(header["flags"] & 0xFFF, 0x10 | 0x08)   # summary, auto-start; no no-dialog
        if not parse_inspect_stub_is_real(self.stub):
            self.skipTest("repeated version-info needs a built stub (dist/)")
        config = self.write("version.conf", "version-info = CompanyName=One\nversion-info = ProductName=Two\n")
        out = os.path.join(self.work, "args.exe")
        self.packed(f"--config={config}", "--version-info", "Comments=Three", *self.common(), self.small)
        fields = parse_inspect(self.inspect(out).stdout)
        self.assertEqual([fields.get("version " + k) for k in ("CompanyName", "ProductName", "Comments")],
                         ["One", "Two", "Three"])

    def test_wrong_files_are_refused_with_their_line(self):
        cases = [
            # (option, file text, exit status, what stderr names)
            ("--config", "title = x\n\nbogus = 1\n", 2, ':3: unknown key "bogus"'),
            ("--config", "title = x\n--title = y\n", 2, ':2: unknown key "--title"'),
            ("--config", "summary = yes\n", 2, ":1: summary is a flag"),
            ("--config", "# fine\ntitle\n", 2, ":2: title needs a value"),
            ("--config", "config = other.conf\n", 2, ":1: a configuration file cannot name another"),
            ("--config", b"title = ok\nfolder = \xc3\x28\n", 2, ":2: not UTF-8"),
            ("@", "--title\n\"open\n", 2, ":2: a double quote is not closed"),
            ("@", "--title x\n@other.txt\n", 2, ":2: @other.txt: an @FILE inside an @FILE is not read"),
            ("@", b"--title x\x00\n", 2, ":1: a NUL byte"),
        ]
        for option, text, status, named in cases:
            with self.subTest(text=text):
                path = self.write("wrong.txt", text)
                given = [option, path] if option == "--config" else ["@" + path]
                result = self.run_sfxpack(*given, *self.common(), self.small)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(path + named, result.stderr)
        for given in (["--config", os.path.join(self.work, "missing.conf")], ["@" + os.path.join(self.work, "nope")],
                      ["--config", self.work]):
            with self.subTest(given=given):
                result = self.run_sfxpack(*given, *self.common(), self.small)
                self.assertEqual(result.returncode, 1, result.stderr)
        result = self.run_sfxpack(*self.common(), self.small, "--config")
        self.assertEqual(result.returncode, 2)
        self.assertIn("--config needs a value", result.stderr)


class SourceDateEpochTest(PackerCase):
    def test_two_checkouts_give_the_same_bytes(self):
        trees = []
        for name, when in (("one", 1000000000), ("two", 1600000000)):
            tree = os.path.join(self.work, name)
            os.makedirs(os.path.join(tree, "sub"))
            for file in ("a.txt", "sub/b.txt"):
                with open(os.path.join(tree, file), "w") as f:
                    f.write(file * 50)
            for root, dirs, files in os.walk(tree):
                for item in dirs + files:
                    set_mtime(os.path.join(root, item), when)
            trees.append(tree)

        def pack(tree, epoch, zone):
            out = os.path.join(self.work, "epoch.exe")
            if os.path.exists(out):
                os.remove(out)
            env = dict(os.environ, TZ=zone)
            if epoch is not None:
                env["SOURCE_DATE_EPOCH"] = epoch
            result = subprocess.run([SFXPACK, "--stub", self.stub, "-o", out, tree], capture_output=True,
                                    text=True, env=env)
            with open(out, "rb") if result.returncode == 0 else io.BytesIO() as f:
                return result, f.read()

        _, first = pack(trees[0], "1700000000", "UTC")
        _, second = pack(trees[1], "1700000000", "Asia/Tokyo")
        self.assertEqual(first, second)
        with zipfile.ZipFile(io.BytesIO(first)) as archive:
            self.assertEqual({i.date_time for i in archive.infolist()}, {(2023, 11, 14, 22, 13, 20)})
        # Without it the files' own times; past the MS-DOS range, clamped.
        self.assertNotEqual(pack(trees[0], None, "UTC")[1], pack(trees[1], None, "UTC")[1])
        for epoch, stamp in (("0", (1980, 1, 1, 0, 0, 0)), ("99999999999999", (2107, 12, 31, 23, 59, 58))):
            with self.subTest(epoch=epoch):
                with zipfile.ZipFile(io.BytesIO(pack(trees[0], epoch, "UTC")[1])) as archive:
                    self.assertEqual(archive.infolist()[0].date_time, stamp)
        result, _ = pack(trees[0], "17e8", "UTC")
        self.assertEqual(result.returncode, 1)
        self.assertIn("SOURCE_DATE_EPOCH", result.stderr)
        self.assertFalse(os.path.exists(os.path.join(self.work, "epoch.exe")))


def configure():
    """Reads --sfxpack and --source-dir, which every packer test script
    takes; returns the arguments left for unittest."""
    global SFXPACK, SOURCE_DIR
    parser = argparse.ArgumentParser()
    parser.add_argument("--sfxpack", required=True)
    parser.add_argument("--source-dir", required=True)
    args, rest = parser.parse_known_args()
    SFXPACK = os.path.abspath(args.sfxpack)
    SOURCE_DIR = os.path.abspath(args.source_dir)
    return [sys.argv[0]] + rest


def main():
    unittest.main(argv=configure(), verbosity=2)


if __name__ == "__main__":
    main()
