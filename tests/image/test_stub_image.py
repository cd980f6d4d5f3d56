#!/usr/bin/env python3
"""What the built stubs promise in their executable headers, read
independently of the linker's and the project's own code:

- reproducible: no link time stamp, no debug directory, no build folder or
  source path in the bytes, so every build of one commit is byte-identical;
- the library search: only kernel32, user32, gdi32 and advapi32 imported, and
  a load-configuration record whose DependentLoadFlags is
  LOAD_LIBRARY_SEARCH_SYSTEM32 (0x800);
- the 32-bit release is large-address-aware; the checksum is right;
- the manifest: the user's own rights, Common Controls 6 for the image's own
  processor, per-monitor DPI awareness v2 with the system-aware fallback.

Run by CTest: test_stub_image.py --dist DIR --source-dir DIR --build-dir DIR
"""
import argparse
import os
import struct
import sys
import unittest

ARGS = None
IMPORTS = {"KERNEL32.dll", "USER32.dll", "GDI32.dll", "ADVAPI32.dll"}
LARGE_ADDRESS_AWARE = 0x20
SEARCH_SYSTEM32 = 0x800


class Image:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        self.pe = struct.unpack_from("<I", d, 60)[0]
        self.opt = self.pe + 24
        self.plus = struct.unpack_from("<H", d, self.opt)[0] == 0x20B
        self.time_stamp = struct.unpack_from("<I", d, self.pe + 8)[0]
        self.characteristics = struct.unpack_from("<H", d, self.pe + 22)[0]
        self.checksum = struct.unpack_from("<I", d, self.opt + 64)[0]
        count = struct.unpack_from("<I", d, self.opt + (108 if self.plus else 92))[0]
        first = self.opt + (112 if self.plus else 96)
        self.directories = [struct.unpack_from("<II", d, first + 8 * i) for i in range(count)]
        table = self.opt + struct.unpack_from("<H", d, self.pe + 20)[0]
        self.sections = [struct.unpack_from("<IIII", d, table + 40 * i + 8)
                         for i in range(struct.unpack_from("<H", d, self.pe + 6)[0])]

    def offset(self, rva):
        for size, start, raw_size, raw in self.sections:
            if start <= rva < start + max(size, raw_size):
                return raw + rva - start
        raise AssertionError("RVA 0x%x in no section" % rva)

    def string(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("ascii")

    def imports(self):
        at = self.offset(self.directories[1][0])
        names = set()
        while True:
            descriptor = struct.unpack_from("<IIIII", self.data, at)
            if not any(descriptor):
                return names
            names.add(self.string(descriptor[3]))
            at += 20

    def manifest(self):
        """The first RT_MANIFEST resource's text: type, name, language."""
        base = self.offset(self.directories[2][0])
        at = 0
        for level in range(3):
            named, ids = struct.unpack_from("<HH", self.data, base + at + 12)
            entries = [struct.unpack_from("<II", self.data, base + at + 16 + 8 * i) for i in range(named + ids)]
            target = [t for n, t in entries if level > 0 or n == 24][0]
            at = target & 0x7FFFFFFF
        rva, size = struct.unpack_from("<II", self.data, base + at)
        return self.data[self.offset(rva):self.offset(rva) + size].decode("utf-8")

    def computed_checksum(self):
        field = self.opt + 64
        data = self.data[:field] + bytes(4) + self.data[field + 4:]
        data += bytes(len(data) % 2)
        total = sum(struct.unpack("<%dH" % (len(data) // 2), data))
        while total >> 16:
            total = (total & 0xFFFF) + (total >> 16)
        return total + len(self.data)


class StubImageTest(unittest.TestCase):
    def stubs(self):
        found = []
        for name in ("sfxstub32.exe", "sfxstub64.exe"):
            path = os.path.join(ARGS.dist, name)
            if os.path.isfile(path):
                found.append((name, Image(path)))
        if not found:
            self.skipTest("no stub built in %s" % ARGS.dist)
        return found

    def test_nothing_that_differs_between_builds(self):
        folders = {os.path.realpath(p).encode() for p in (ARGS.source_dir, ARGS.build_dir)}
        for name, image in self.stubs():
            with self.subTest(stub=name):
                self.assertEqual(image.time_stamp, 0)
                self.assertEqual(image.directories[6], (0, 0), "no debug directory")
                resources = image.offset(image.directories[2][0])
                self.assertEqual(struct.unpack_from("<I", image.data, resources + 4)[0], 0, "resource time stamp")
                for text in folders | {b"/usr/", b".cpp", b".obj", b"\\tmp\\", b"/tmp/"}:
                    self.assertNotIn(text, image.data)

    def test_library_search_and_address_space(self):
        for name, image in self.stubs():
            with self.subTest(stub=name):
                self.assertEqual(image.imports(), IMPORTS)
                rva, size = image.directories[10]
                self.assertEqual(size, 112 if image.plus else 64)
                record = image.offset(rva)
                self.assertEqual(struct.unpack_from("<I", image.data, record)[0], 112 if image.plus else 72)
                flags_at = record + (78 if image.plus else 54)
                self.assertEqual(struct.unpack_from("<H", image.data, flags_at)[0], SEARCH_SYSTEM32)
                self.assertEqual(bool(image.characteristics & LARGE_ADDRESS_AWARE), True)
                self.assertEqual(image.checksum, image.computed_checksum())

    def test_manifest(self):
        for name, image in self.stubs():
            with self.subTest(stub=name):
                manifest = image.manifest()
                self.assertIn('level="asInvoker"', manifest)
                self.assertIn('name="Microsoft.Windows.Common-Controls" version="6.0.0.0" processorArchitecture="%s"'
                              % ("amd64" if image.plus else "x86"), manifest)
                self.assertIn(">PerMonitorV2, System</dpiAwareness>", manifest)
                self.assertIn(">true</dpiAware>", manifest)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--build-dir", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
