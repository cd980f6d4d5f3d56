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
  processor, per-monitor DPI awareness v2 with the system-aware fallback;
- the size README.md and docs/ give, within 1 KB of both stubs.

Run by CTest: test_stub_image.py --dist DIR --source-dir DIR --build-dir DIR
"""
import argparse
import os
import re
import sys
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from peimage import parse, pefile, resources  # noqa: E402

ARGS = None
IMPORTS = {"KERNEL32.dll", "USER32.dll", "GDI32.dll", "ADVAPI32.dll"}
LARGE_ADDRESS_AWARE = 0x20
SEARCH_SYSTEM32 = 0x800
DEBUG, LOAD_CONFIG = 6, 10
RT_MANIFEST = 24
# Where the docs give the stub's size: the release's (the 32-bit stub, which
# every download carries), in whole KB (1,000 bytes), so that the figure holds
# while the stub changes by some hundred bytes; `make size` prints the exact
# sizes of both.
SIZES_IN_DOCS = [
    ("README.md", r"system DLLs only,\s+(\d+)\s+KB\)"),
    ("docs/speed.md", r"Each stub is about\s+(\d+)\s+KB"),
    ("docs/packing.md", r"the stub and header add\s+(\d+)\s+KB"),
]


def dependent_load_flags(record):
    # Older pefile calls the field Reserved1.
    return getattr(record, "DependentLoadFlags", getattr(record, "Reserved1", None))


def manifest(pe):
    """The first RT_MANIFEST resource's text."""
    return [data for (kind, _), (_, data) in resources(pe).items() if kind == RT_MANIFEST][0].decode("utf-8")


class StubImageTest(unittest.TestCase):
    def stubs(self):
        """(name, bytes, pefile's reading) of each built stub."""
        found = []
        for name in ("sfxstub32.exe", "sfxstub64.exe"):
            path = os.path.join(ARGS.dist, name)
            if os.path.isfile(path):
                with open(path, "rb") as f:
                    data = f.read()
                found.append((name, data, parse(data, fast=False)))
        if not found:
            self.skipTest("no stub built in %s" % ARGS.dist)
        return found

    def test_nothing_that_differs_between_builds(self):
        folders = {os.path.realpath(p).encode() for p in (ARGS.source_dir, ARGS.build_dir)}
        for name, data, pe in self.stubs():
            with self.subTest(stub=name):
                self.assertEqual(pe.FILE_HEADER.TimeDateStamp, 0)
                debug = pe.OPTIONAL_HEADER.DATA_DIRECTORY[DEBUG]
                self.assertEqual((debug.VirtualAddress, debug.Size), (0, 0), "no debug directory")
                self.assertEqual(pe.DIRECTORY_ENTRY_RESOURCE.struct.TimeDateStamp, 0, "resource time stamp")
                for text in folders | {b"/usr/", b".cpp", b".obj", b"\\tmp\\", b"/tmp/"}:
                    self.assertNotIn(text, data)

    def test_library_search_and_address_space(self):
        for name, data, pe in self.stubs():
            with self.subTest(stub=name):
                plus = pe.OPTIONAL_HEADER.Magic == pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS
                self.assertEqual({entry.dll.decode() for entry in pe.DIRECTORY_ENTRY_IMPORT}, IMPORTS)
                self.assertEqual(pe.OPTIONAL_HEADER.DATA_DIRECTORY[LOAD_CONFIG].Size, 112 if plus else 64)
                record = pe.DIRECTORY_ENTRY_LOAD_CONFIG.struct
                self.assertEqual(record.Size, 112 if plus else 72)
                self.assertEqual(dependent_load_flags(record), SEARCH_SYSTEM32)
                self.assertEqual(bool(pe.FILE_HEADER.Characteristics & LARGE_ADDRESS_AWARE), True)
                self.assertEqual(pe.OPTIONAL_HEADER.CheckSum, pe.generate_checksum())

    def test_sizes_the_docs_give(self):
        sizes = {name: len(data) for name, data, _ in self.stubs() if name == "sfxstub32.exe"}
        for doc, pattern in SIZES_IN_DOCS:
            with self.subTest(doc=doc):
                with open(os.path.join(ARGS.source_dir, doc), encoding="utf-8") as f:
                    given = re.search(pattern, f.read())
                self.assertIsNotNone(given, "the sentence that gives the size has changed: update SIZES_IN_DOCS")
                for name, size in sizes.items():
                    self.assertLessEqual(abs(size - 1000 * int(given.group(1))), 1000,
                                         "%s gives %s KB, %s has %d bytes" % (doc, given.group(1), name, size))

    def test_manifest(self):
        for name, data, pe in self.stubs():
            with self.subTest(stub=name):
                text = manifest(pe)
                plus = pe.OPTIONAL_HEADER.Magic == pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS
                self.assertIn('level="asInvoker"', text)
                self.assertIn('name="Microsoft.Windows.Common-Controls" version="6.0.0.0" processorArchitecture="%s"'
                              % ("amd64" if plus else "x86"), text)
                self.assertIn(">PerMonitorV2, System</dpiAwareness>", text)
                self.assertIn(">true</dpiAware>", text)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True)
    parser.add_argument("--source-dir", required=True)
    parser.add_argument("--build-dir", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
