#!/usr/bin/env python3
"""What ships: the man page made from --help, `make install` and `make
uninstall` into a staging folder, and `make release`'s three files, listed
and built twice to the same bytes.  The Makefile rules run with `-o build`,
so that they take the files from a scratch dist folder instead of building.

Run by CTest: test_release.py --sfxpack PATH --source-dir PATH [unittest args]
"""
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest
import zipfile

import test_sfxpack
from test_sfxpack import make_pe, parse_inspect

SFXPACK = None
SOURCE_DIR = None


def version():
    with open(os.path.join(SOURCE_DIR, "VERSION")) as f:
        return f.read().strip()


def man_text(roff):
    """The words of a man page's source, escapes undone enough to search it."""
    return roff.replace("\\-", "-").replace("\\e", "\\").replace("\\&", "")


class ReleaseCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="sfx-release-test-")
        cls.dist = os.path.join(cls.work, "dist")
        os.mkdir(cls.dist)
        shutil.copy(SFXPACK, os.path.join(cls.dist, "sfxpack"))
        shutil.copy(os.path.join(os.path.dirname(SFXPACK), "sfxpack.1"), cls.dist)
        for name, plus in (("sfxstub32.exe", False), ("sfxstub64.exe", True)):
            with open(os.path.join(cls.dist, name), "wb") as f:
                f.write(test_sfxpack.real_or_fake_stub(name, plus))
        cls.source = os.path.join(cls.work, "tree")
        os.makedirs(os.path.join(cls.source, "sub"))
        with open(os.path.join(cls.source, "sub", "a.txt"), "w") as f:
            f.write("a\n")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def make(self, *args, env=None):
        return subprocess.run(["make", "-s", "-C", SOURCE_DIR, "-o", "build"] + list(args),
                              capture_output=True, text=True, env=env)


class ManPageTest(ReleaseCase):
    def test_the_page_is_the_help_text(self):
        with open(os.path.join(os.path.dirname(SFXPACK), "sfxpack.1")) as f:
            built = f.read()
        made = subprocess.run([SFXPACK, "--help-man"], capture_output=True, text=True, check=True).stdout
        self.assertEqual(built, made, "sfxpack.1 is older than the program")
        help_text = subprocess.run([SFXPACK, "--help"], capture_output=True, text=True, check=True).stdout
        page = man_text(built)
        self.assertIn('.TH SFXPACK 1 "" "sfx %s"' % version(), built)
        options = set(re.findall(r"(?<![\w-])--?[a-z][a-z0-9-]*", help_text)) | {"@FILE"}
        self.assertIn("--config", options)
        for option in sorted(options):
            self.assertIn(option, page)
        for tag in ("-o, --output OUT.exe", "--exit-code-from-command", "/d PATH, /dir=PATH", "0", "2"):
            self.assertRegex(built, r"\.TP\n\\fB%s\\fR\n" % re.escape(tag.replace("-", "\\-")))
        if shutil.which("groff"):
            result = subprocess.run(["groff", "-man", "-Tutf8", "-ww", "-z"], input=built, capture_output=True,
                                    text=True)
            self.assertEqual(result.stderr, "")


class InstallTest(ReleaseCase):
    INSTALLED = ["bin/sfxpack", "share/man/man1/sfxpack.1", "share/sfx/sfxstub32.exe", "share/sfx/sfxstub64.exe"]

    def test_install_finds_its_stubs_and_uninstall_leaves_nothing(self):
        stage = os.path.join(self.work, "stage")
        result = self.make("install", "DESTDIR=" + stage, "PREFIX=/opt/sfx", "DIST=" + self.dist)
        self.assertEqual(result.returncode, 0, result.stderr)
        root = os.path.join(stage, "opt", "sfx")
        found = sorted(os.path.relpath(os.path.join(d, f), root) for d, _, fs in os.walk(root) for f in fs)
        self.assertEqual(found, self.INSTALLED)
        self.assertTrue(os.access(os.path.join(root, "bin", "sfxpack"), os.X_OK))
        # Without --stub the installed program takes the stubs from ../share/sfx.
        for arch, name in (("32", "sfxstub32.exe"), ("64", "sfxstub64.exe")):
            out = os.path.join(self.work, "installed%s.exe" % arch)
            result = subprocess.run([os.path.join(root, "bin", "sfxpack"), "--arch", arch, "-o", out, self.source],
                                    capture_output=True, text=True)
            self.assertEqual(result.returncode, 0, result.stderr)
            with open(out, "rb") as packed, open(os.path.join(self.dist, name), "rb") as stub:
                image = stub.read()
                self.assertEqual(packed.read(len(image)), image)
        result = self.make("uninstall", "DESTDIR=" + stage, "PREFIX=/opt/sfx")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual([f for _, _, fs in os.walk(stage) for f in fs], [])
        self.assertFalse(os.path.exists(os.path.join(root, "share", "sfx")))


class ReleaseTest(ReleaseCase):
    def release(self, name, zone):
        dist = os.path.join(self.work, name)
        shutil.copytree(self.dist, dist)
        with open(os.path.join(dist, "sfxpack.exe"), "wb") as f:
            f.write(make_pe(plus=True))
        env = dict(os.environ, TZ=zone, SOURCE_DATE_EPOCH="1767225600")
        result = self.make("release", "DIST=" + dist, env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        stem = os.path.join(dist, "sfx-" + version())
        return [stem + "-windows.zip", stem + "-setup.exe", stem + "-linux-x86_64.tar.gz"]

    def test_lists_and_the_same_bytes_twice(self):
        first = self.release("one", "UTC")
        for path in [os.path.join(self.dist, n) for n in os.listdir(self.dist)]:
            os.utime(path, (2000000000, 2000000000))
        second = self.release("two", "Pacific/Auckland")
        for a, b in zip(first, second):
            with open(a, "rb") as f, open(b, "rb") as g:
                self.assertEqual(hashlib.sha256(f.read()).digest(), hashlib.sha256(g.read()).digest(), a)
        zip_path, setup_path, tar_path = first
        top = "sfx-%s/" % version()
        with zipfile.ZipFile(zip_path) as archive:
            self.assertEqual(archive.namelist(), [top + n for n in (
                "LICENSE", "README.md", "docs/deploying.md", "docs/header-format.md", "docs/packing-in-ci.md",
                "docs/packing.md", "docs/windows-packer.md", "sfxpack.exe", "sfxstub32.exe", "sfxstub64.exe")])
            self.assertEqual({i.date_time for i in archive.infolist()}, {(2026, 1, 1, 0, 0, 0)})
            self.assertIsNone(archive.testzip())
        # The setup program is that zip behind the 32-bit stub, which sfxpack finds sound.
        with open(zip_path, "rb") as f, open(setup_path, "rb") as g:
            zip_bytes, setup = f.read(), g.read()
        self.assertTrue(setup.endswith(zip_bytes))
        inspected = subprocess.run([SFXPACK, "--inspect", setup_path], capture_output=True, text=True)
        self.assertEqual(inspected.returncode, 0, inspected.stderr)
        self.assertEqual(parse_inspect(inspected.stdout)["title"], "sfx " + version())
        top = "sfx-%s-linux-x86_64" % version()
        with tarfile.open(tar_path) as tar:
            members = tar.getmembers()
        self.assertEqual([m.name for m in members], sorted(m.name for m in members))
        files = {m.name[len(top) + 1:]: m.mode for m in members if m.isfile()}
        self.assertEqual(files, {
            "bin/sfxpack": 0o755, "share/man/man1/sfxpack.1": 0o644, "share/sfx/sfxstub32.exe": 0o644,
            "share/sfx/sfxstub64.exe": 0o644, "share/doc/sfx/LICENSE": 0o644, "share/doc/sfx/README.md": 0o644,
            "share/doc/sfx/header-format.md": 0o644, "share/doc/sfx/packing-in-ci.md": 0o644,
            "share/doc/sfx/deploying.md": 0o644, "share/doc/sfx/packing.md": 0o644,
            "share/doc/sfx/windows-packer.md": 0o644})
        self.assertEqual({(m.uid, m.gid, m.uname, m.mtime) for m in members}, {(0, 0, "root", 1767225600)})

    def test_without_the_windows_packer_it_says_what_is_missing(self):
        result = self.make("release", "DIST=" + self.dist)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("sfxpack.exe is missing", result.stderr)
        self.assertEqual([n for n in os.listdir(self.dist) if n.startswith("sfx-")], [])


def main():
    global SFXPACK, SOURCE_DIR
    argv = test_sfxpack.configure()
    SFXPACK, SOURCE_DIR = test_sfxpack.SFXPACK, test_sfxpack.SOURCE_DIR
    unittest.main(argv=argv, verbosity=2)


if __name__ == "__main__":
    main()
