"""Quiet-mode extraction of real archives: what lands on disk.

Info-ZIP's unzip is the reference: every archive is extracted by it and by
the stub, and the two trees must hold the same names and bytes, with file
times two seconds apart at most (MS-DOS times keep even seconds, and tools
round them either way).  Wine maps Windows local time to the host's time
zone, so both sides read the same local times.
"""

import errno
import os
import random
import stat
import subprocess
import time
import zipfile

from harness import MESSAGES, E2ECase, winpath
from harness import NAME_LABEL, SKIP, TEXT_LABEL
from zipcraft import (CD_ATTRIBUTES, CD_DATE, ENTRY_TIME, INVALID_DATE, TOOLS, ZipPatch,
                      appended_zip, large_stored_zip, make_sample_tree, make_with_tool, zip_entries)

TITLE = "E2E Extract"
ERROR_DIALOG_CAPTION = TITLE + " - Error"
# Seconds a file time may differ from unzip's.
TIME_SLACK = 2


def file_times(root):
    """Modification times of the files under `root`, empty ones included."""
    return {p.relative_to(root).as_posix(): p.stat().st_mtime for p in root.rglob("*") if p.is_file()}


def dos_attributes(path):
    """The DOS attributes Wine keeps beside a file's Unix mode (hidden,
    system), or None where the file system keeps no extended attributes."""
    try:
        value = os.getxattr(path, "user.DOSATTRIB")
    except OSError as error:
        return 0 if error.errno == errno.ENODATA else None
    return int(value.split(b"\0")[0], 16)


class ExtractCases(E2ECase):

    def quiet_exe(self, source, dest, **options):
        """`source` packed to extract without any dialog into `dest`,
        which exists, so no question comes before the files."""
        dest.mkdir(parents=True, exist_ok=True)
        return self.pack(source, "%s.exe" % dest.parent.name, title=TITLE, no_dialog=True,
                         folder=winpath(dest), **options)

    def assert_like_unzip(self, archive, dest):
        expected = self.unzip(archive, dest.parent / "unzip")
        self.assert_same_tree(expected, dest)
        want, got = file_times(expected), file_times(dest)
        late = {name: (want[name], got[name]) for name in want
                if abs(want[name] - got[name]) > TIME_SLACK}
        self.assertEqual(late, {}, "file times differ from unzip's (unzip, stub)")

    def test_archives_of_common_tools(self):
        # Each row is a quiet run that must show no window at all and end
        # with 0.
        source = make_sample_tree(self.tmp / "source")
        for tool in TOOLS:
            with self.subTest(tool):
                dest = self.tmp / tool / "dest"
                archive = make_with_tool(tool, source, self.tmp / tool / "input.zip")
                session = self.run_exe(self.quiet_exe(archive, dest))
                self.assertEqual(session.exit_code(windows=False), 0)
                self.assert_like_unzip(archive, dest)
        with self.subTest("sfxpack folder"):
            dest = self.tmp / "sfxpack" / "dest"
            exe = self.quiet_exe(source, dest, level=6)
            session = self.run_exe(exe)
            self.assertEqual(session.exit_code(windows=False), 0)
            archive = self.tmp / "sfxpack" / "appended.zip"
            archive.write_bytes(appended_zip(exe))
            self.assert_like_unzip(archive, dest)

    def lzma_source(self):
        """The sample tree and a file past several flushes and, at a
        dictionary of 1 MiB or less, dictionary wraps."""
        source = make_sample_tree(self.tmp / "source")
        big = bytearray()
        rng = random.Random(23)
        while len(big) < 1500000:
            big += rng.choice([b"setup ", b"library ", b"0123456789", bytes(rng.randrange(256) for _ in range(40))])
        (source / "big.bin").write_bytes(bytes(big))
        return source

    def test_lzma_archives_of_7z(self):
        # 7-Zip's LZMA entries (with the end marker, as it writes them) at a
        # small and a large dictionary.
        source = self.lzma_source()
        for name, method in (("lzma-small", "LZMA:d=64k"), ("lzma-eos", "LZMA:eos:d=4m")):
            with self.subTest(name):
                archive = self.tmp / name / "input.zip"
                archive.parent.mkdir(parents=True, exist_ok=True)
                subprocess.run(["7z", "a", "-tzip", "-mm=" + method, "-bd", "-bso0", str(archive), "."],
                               cwd=source, check=True)
                dest = self.tmp / name / "dest"
                session = self.run_exe(self.quiet_exe(archive, dest))
                self.assertEqual(session.exit_code(windows=False), 0)
                self.assert_same_tree(source, dest)

    def test_lzma_distributable_of_sfxpack(self):
        # sfxpack's LZMA streams carry no end marker: the stub stops at the
        # declared size.  Preset 1 takes a 1 MiB dictionary, which the big
        # file wraps.
        source = self.lzma_source()
        dest = self.tmp / "sfxpack-lzma" / "dest"
        exe = self.quiet_exe(source, dest, method="lzma", level=1)
        with zipfile.ZipFile(exe) as archive:
            big = archive.getinfo("big.bin")
            self.assertEqual((big.compress_type, big.flag_bits & 2), (zipfile.ZIP_LZMA, 0))
        session = self.run_exe(exe)
        self.assertEqual(session.exit_code(windows=False), 0)
        self.assert_same_tree(source, dest)

    def test_names_attributes_and_times(self):
        def info(name, attributes, system=0):
            entry = zipfile.ZipInfo(name, date_time=ENTRY_TIME)
            entry.create_system = system
            entry.external_attr = attributes
            return entry

        archive = self.tmp / "names.zip"
        zip_entries(archive, [
            ("oem/?-dos.txt", "OEM name"),
            ("utf8/caf\u00e9 na\u00efve.txt", "UTF-8 name"),
            ("utf8/\u65e5\u672c.txt", "no ANSI name"),
            (info("slash only/", 0), b""),
            (info("attrs/readonly.txt", 0x21), b"read-only"),
            (info("attrs/hidden.txt", 0x22), b"hidden"),
            (info("attrs/archive.txt", 0x20), b"archive only: the attributes a new file has"),
            (info("attrs/unix.txt", 0o100644 << 16, system=3), b"no DOS bits"),
            (info("attrs/odd.txt", 0x0140), b"only bits that mean nothing on a file"),
            ("times/bad date.txt", b"month 0"),
            ("times/good date.txt", b"a real date"),
        ])
        patch = ZipPatch(archive)
        # Code page 437's 0x81 is u with diaeresis; an MS-DOS name (no bit 11)
        # is converted from the OEM code page.
        patch.rename("oem/?-dos.txt", b"oem/\x81-dos.txt")
        patch.set_central("times/bad date.txt", CD_DATE, INVALID_DATE)
        patch.save(archive)
        self.assertEqual(patch.u16(patch.entry("slash only/").central + CD_ATTRIBUTES), 0)

        dest = self.tmp / "run" / "dest"
        started = time.time()
        # The name no ANSI code page of a US system holds goes through the
        # wide calls (cases_names.py looks at such names closely).
        session = self.run_exe(self.quiet_exe(archive, dest))
        self.assertEqual(session.exit_code(windows=False), 0)

        names = sorted(p.relative_to(dest).as_posix() for p in dest.rglob("*"))
        self.assertEqual(names, [
            "attrs", "attrs/archive.txt", "attrs/hidden.txt", "attrs/odd.txt", "attrs/readonly.txt", "attrs/unix.txt",
            "oem", "oem/\u00fc-dos.txt", "slash only", "times", "times/bad date.txt",
            "times/good date.txt", "utf8", "utf8/caf\u00e9 na\u00efve.txt", "utf8/\u65e5\u672c.txt"])
        self.assertTrue((dest / "slash only").is_dir())
        self.assertEqual((dest / "utf8/caf\u00e9 na\u00efve.txt").read_bytes(), b"UTF-8 name")

        def writable(name):
            return bool((dest / name).stat().st_mode & stat.S_IWUSR)

        self.assertFalse(writable("attrs/readonly.txt"))
        for name in ("attrs/hidden.txt", "attrs/unix.txt", "attrs/odd.txt", "attrs/archive.txt"):
            self.assertTrue(writable(name), name)
            self.assertTrue(os.access(dest / name, os.R_OK), name)
        hidden = dos_attributes(dest / "attrs/hidden.txt")
        if hidden is not None:
            self.assertEqual(hidden & 0x6, 0x2)
            for name in ("attrs/unix.txt", "attrs/odd.txt", "attrs/archive.txt"):
                self.assertEqual(dos_attributes(dest / name) & 0x6, 0, name)

        good = time.mktime(ENTRY_TIME + (0, 0, -1))
        self.assertAlmostEqual((dest / "times/good date.txt").stat().st_mtime, good,
                               delta=TIME_SLACK)
        # An invalid date keeps the time the file was made.
        self.assertGreaterEqual((dest / "times/bad date.txt").stat().st_mtime, started - TIME_SLACK)

    def test_folder_bit_beside_data(self):
        # A Unix tool's regular file (mode 0100644) that also carries the
        # MS-DOS folder bit, with data and without, and an MS-DOS entry with
        # the bit and data: files, with their bytes, as unzip makes them.
        def info(name, attributes, system):
            entry = zipfile.ZipInfo(name, date_time=ENTRY_TIME)
            entry.create_system = system
            entry.external_attr = attributes
            return entry

        archive = zip_entries(self.tmp / "bits.zip", [
            (info("file.txt", (0o100644 << 16) | 0x10, 3), b"hello"),
            (info("empty unix file", (0o100644 << 16) | 0x10, 3), b""),
            (info("dos.txt", 0x10, 0), b"data wins over the bit"),
        ], zipfile.ZIP_DEFLATED)
        dest = self.tmp / "run" / "dest"
        session = self.run_exe(self.quiet_exe(archive, dest))
        self.assertEqual(session.exit_code(windows=False), 0)
        self.assertEqual((dest / "file.txt").read_bytes(), b"hello")
        self.assert_like_unzip(archive, dest)

        # A Unix folder told by its mode alone stays a folder (unzip, which
        # goes by the trailing slash only, makes a file of it).
        archive = zip_entries(self.tmp / "mode.zip", [(info("unix folder", 0o40755 << 16, 3), b"")])
        dest = self.tmp / "mode" / "dest"
        session = self.run_exe(self.quiet_exe(archive, dest))
        self.assertEqual(session.exit_code(windows=False), 0)
        self.assertTrue((dest / "unix folder").is_dir())

    def test_entry_past_2_gib(self):
        # File positions past 2 GiB: a zero-filled entry of 2 GiB and a bit,
        # deflated by zip (about 9 MB), then a small entry after it.
        source = self.tmp / "source"
        source.mkdir()
        size = (2 << 30) + 12345
        with open(source / "big.bin", "wb") as f:
            f.truncate(size)
        (source / "small.txt").write_text("after the big one")
        archive = self.tmp / "big.zip"
        subprocess.run(["zip", "-q", "-1", str(archive), "big.bin", "small.txt"], cwd=source, check=True)
        (source / "big.bin").unlink()
        dest = self.tmp / "dest"
        dest.mkdir()
        session = self.run_exe(self.pack(archive, no_dialog=True, folder=winpath(dest)))
        self.assertEqual(session.exit_code(seconds=300), 0)
        self.assertEqual(os.path.getsize(dest / "big.bin"), size)
        with open(dest / "big.bin", "rb") as f:
            for offset in (0, (2 << 30) - 1, size - 100):
                f.seek(offset)
                self.assertEqual(f.read(100).strip(b"\0"), b"", offset)
        self.assertEqual((dest / "small.txt").read_text(), "after the big one")

    def test_distributable_past_2_gib(self):
        # A distributable larger than a 32-bit process can map at once: the
        # stub reads it in views, so past 2 GiB it must still read the right
        # bytes, and find the entries and the directory that lie there.
        block = random.Random(8).randbytes(1048573)
        size = (2 << 30) + 5 * len(block) + 777
        tail = [("after/one.txt", b"the first entry past 2 GiB\n" * 1000),
                ("after/two.bin", random.Random(9).randbytes(300000))]
        archive = large_stored_zip(self.tmp / "large.zip", size, block, tail)
        dest = self.tmp / "dest"
        dest.mkdir()
        exe = self.pack(archive, no_dialog=True, folder=winpath(dest))
        archive.unlink()
        self.assertGreater(exe.stat().st_size, 2 << 30)
        session = self.run_exe(exe)
        self.assertEqual(session.exit_code(seconds=600), 0)
        self.assertEqual(os.path.getsize(dest / "big.bin"), size)
        with open(dest / "big.bin", "rb") as f:
            offset = 0
            while chunk := f.read(len(block)):
                if chunk != block[:len(chunk)]:
                    self.fail("big.bin differs in the block at %d" % offset)
                offset += len(chunk)
        for name, content in tail:
            self.assertEqual((dest / name).read_bytes(), content, name)
