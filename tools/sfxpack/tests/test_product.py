#!/usr/bin/env python3
"""The distributable as the publisher's product: --icon, --version-info,
--require-admin and --sign, read back with an independent PE reader
(Python's pefile, the Debian package python3-pefile) and with zipfile.

Run by CTest: test_product.py --sfxpack PATH --source-dir PATH [unittest args]
"""
import os
import shutil
import struct
import subprocess
import unittest
import zipfile
import zlib

import test_sfxpack
from peimage import pefile, resources  # tests/e2e, which test_sfxpack puts on the path
from test_sfxpack import PackerCase, make_pe, overlay_start, parse_distributable, parse_inspect

RT_CURSOR, RT_ICON, RT_DIALOG, RT_GROUP_CURSOR, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 1, 3, 5, 12, 14, 16, 24
IDI_APP = 500
VERSION = {
    "ProductName": "Tool \u00dcber",
    "ProductVersion": "2.5 beta",
    "FileVersion": "2.5.17.3",
    "CompanyName": "Example Ltd",
    "FileDescription": "Tool 2.5 setup",
    "LegalCopyright": "\u00a9 2024 Example Ltd",
    "OriginalFilename": "tool-setup.exe",
    "Comments": "\u65e5\u672c\u8a9e too",
}


# --- icons -------------------------------------------------------------------

def bmp_image(size, bgra):
    """An icon image as a bitmap: the header, 32-bit pixels, the AND mask."""
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    mask_row = ((size + 31) // 32) * 4
    return header + bytes(bgra) * size * size + bytes(mask_row * size)


def png_image(size, rgba):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    rows = b"".join(b"\0" + bytes(rgba) * size for _ in range(size))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def ico_file(images):
    """An .ico file of (width, image bytes); 256 is written as 0."""
    directory, data = b"", b""
    offset = 6 + 16 * len(images)
    for width, image in images:
        directory += struct.pack("<BBBBHHII", width % 256, width % 256, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return struct.pack("<HHH", 0, 1, len(images)) + directory + data


RED_ICON = [(16, bmp_image(16, (0, 0, 255, 255))), (32, bmp_image(32, (0, 0, 255, 255))),
            (48, bmp_image(48, (0, 0, 255, 255))), (256, png_image(256, (255, 0, 0, 255)))]


# --- reading back with pefile --------------------------------------------------

def icon_group(data):
    """(width, height, bit count, bytes, icon id) of each entry of an RT_GROUP_ICON."""
    count = struct.unpack_from("<H", data, 4)[0]
    entries = []
    for i in range(count):
        w, h, _, _, _, bits, size, icon = struct.unpack_from("<BBBBHHIH", data, 6 + 14 * i)
        entries.append((w or 256, h or 256, bits, size, icon))
    return entries


def version_strings(pe):
    tables = {}
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            for table in info.StringTable:
                tables[table.LangID.decode()] = {k.decode(): v.decode() for k, v in table.entries.items()}
        if info.Key == b"VarFileInfo":
            tables["translation"] = info.Var[0].entry[b"Translation"]
    return tables


def section_layout_is_sound(test, pe, image):
    """What the stub and Windows rely on, checked without the packer's code."""
    opt = pe.OPTIONAL_HEADER
    at = opt.SizeOfHeaders
    for section in pe.sections:
        if section.SizeOfRawData:
            test.assertEqual(section.PointerToRawData, at, section.Name)
            at += section.SizeOfRawData
            test.assertEqual(section.SizeOfRawData % opt.FileAlignment, 0, section.Name)
        test.assertEqual(section.VirtualAddress % opt.SectionAlignment, 0, section.Name)
    test.assertEqual(at, len(image), "the sections end where the image ends")
    last = pe.sections[-1]
    span = (last.VirtualAddress + last.Misc_VirtualSize + opt.SectionAlignment - 1) // opt.SectionAlignment
    test.assertEqual(opt.SizeOfImage, span * opt.SectionAlignment)
    for first, second in zip(pe.sections, pe.sections[1:]):
        test.assertLessEqual(first.VirtualAddress + first.Misc_VirtualSize, second.VirtualAddress)
    test.assertTrue(pe.verify_checksum(), "checksum of the image")
    test.assertEqual(pe.get_warnings(), [])


class ProductCase(PackerCase):
    """Packs with the built stubs, which carry the resources to replace."""

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.stubs = {}
        for arch in ("32", "64"):
            path = os.path.join(SOURCE_DIR, "dist", "sfxstub%s.exe" % arch)
            if os.path.isfile(path):
                cls.stubs[arch] = path
        cls.icon = cls.write_file("red.ico", ico_file(RED_ICON))

    @classmethod
    def write_file(cls, name, data):
        path = os.path.join(cls.work, name)
        with open(path, "wb") as f:
            f.write(data if isinstance(data, bytes) else data.encode("utf-8"))
        return path

    def setUp(self):
        if not self.stubs:
            self.skipTest("the stubs are not built (dist/)")
        self.stub = self.stubs.get("32", next(iter(self.stubs.values())))

    def version_args(self, values=VERSION):
        args = []
        for key, value in values.items():
            args += ["--version-info", "%s=%s" % (key, value)]
        return args

    def refused(self, *args, status=1, source=None):
        out = os.path.join(self.work, "refused.exe")
        result = self.run_sfxpack("--stub", self.stub, "-o", out, *args, source or self.small)
        self.assertEqual(result.returncode, status, result.stderr)
        self.assertFalse(os.path.exists(out))
        self.assertEqual([n for n in os.listdir(self.work) if n.startswith("refused.exe")], [])
        return result.stderr


class IconAndVersionTest(ProductCase):

    def test_read_back_by_an_independent_reader(self):
        for arch, stub in self.stubs.items():
            with self.subTest(arch=arch):
                with open(stub, "rb") as f:
                    bare = f.read()
                _, plain = self.pack(stub=stub, name="plain.exe")
                out, data = self.pack("--icon", self.icon, *self.version_args(), stub=stub)
                image = data[:overlay_start(data)]
                pe = pefile.PE(data=image)
                section_layout_is_sound(self, pe, image)
                before, after = resources(pefile.PE(data=bare)), resources(pe)

                # The group keeps its ordinal and language, which the dialogs and Explorer use.
                language, group = after[(RT_GROUP_ICON, IDI_APP)]
                self.assertEqual(language, before[(RT_GROUP_ICON, IDI_APP)][0])
                entries = icon_group(group)
                self.assertEqual([e[:4] for e in entries], [(w, w, 32, len(i)) for w, i in RED_ICON])
                for (width, expected), entry in zip(RED_ICON, entries):
                    self.assertEqual(after[(RT_ICON, entry[4])], (language, expected), width)
                self.assertEqual(sorted(n for t, n in after if t == RT_ICON), [e[4] for e in entries])

                # Dialogs, cursor and manifest as built.
                for key, value in before.items():
                    if key[0] in (RT_CURSOR, RT_DIALOG, RT_GROUP_CURSOR, RT_MANIFEST):
                        self.assertEqual(after[key], value, key)

                self.assertEqual(version_strings(pe), {"000004b0": VERSION, "translation": "0x0000 0x04b0"})
                fixed = pe.VS_FIXEDFILEINFO[0]
                self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (2 << 16 | 5, 17 << 16 | 3))
                self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (2 << 16 | 5, 0))
                self.assertEqual(after[(RT_VERSION, 1)][0], 0)

                # The load configuration still points at its record, which did not move.
                self.assertEqual(pe.OPTIONAL_HEADER.DATA_DIRECTORY[10].VirtualAddress,
                                 pefile.PE(data=bare).OPTIONAL_HEADER.DATA_DIRECTORY[10].VirtualAddress)
                # Header and archive as without the options, right after the new image.
                self.assertEqual(data[len(image):], plain[len(bare):])
                self.assertEqual(parse_distributable(data)["overlay"], len(image))
                with zipfile.ZipFile(out) as archive:
                    self.assertIsNone(archive.testzip())

                result = self.inspect(out)
                self.assertEqual(result.returncode, 0, result.stderr)
                fields = parse_inspect(result.stdout)
                self.assertEqual(fields["icon"], "4 images: 16x16 32-bit, 32x32 32-bit, 48x48 32-bit, "
                                                 "256x256 32-bit PNG")
                self.assertEqual(fields["version"], "file 2.5.17.3, product 2.5.0.0, strings 000004b0")
                for key, value in VERSION.items():
                    self.assertEqual(fields["version " + key], value)

    def test_without_the_options_the_stub_is_packed_byte_for_byte(self):
        with open(self.stub, "rb") as f:
            bare = f.read()
        _, plain = self.pack()
        self.assertEqual(plain[:len(bare)], bare)
        self.assertEqual(overlay_start(plain), len(bare))
        fields = parse_inspect(self.inspect(self.pack()[0]).stdout)
        self.assertEqual((fields["version"], fields["executionLevel"]), ("none", "asInvoker"))
        self.assertTrue(fields["icon"].startswith("4 images: "), fields["icon"])

    def test_same_inputs_same_bytes(self):
        args = ["--icon", self.icon, "--require-admin"] + self.version_args()
        _, first = self.pack(*args, name="first.exe")
        _, second = self.pack(*args, name="second.exe")
        self.assertEqual(first, second)

    def test_version_file_language_and_overrides(self):
        path = self.write_file("version.txt", "\ufeff# made by the release script\r\n"
                                              "ProductName=From the file\r\n\r\n"
                                              "fileversion=1.0\r\ncompanyname=Example Ltd\r\n")
        out, data = self.pack("--version-info-file", path, "--version-info", "ProductName=Given last",
                              "--version-lang", "0x0409")
        pe = pefile.PE(data=data[:overlay_start(data)])
        self.assertEqual(version_strings(pe), {
            "040904b0": {"CompanyName": "Example Ltd", "FileVersion": "1.0", "ProductName": "Given last"},
            "translation": "0x0409 0x04b0"})
        self.assertEqual(resources(pe)[(RT_VERSION, 1)][0], 0x0409)
        self.assertEqual(pe.VS_FIXEDFILEINFO[0].FileVersionMS, 1 << 16)
        self.assertEqual(pe.VS_FIXEDFILEINFO[0].ProductVersionMS, 1 << 16)

    def test_refused_icons(self):
        bmp = bmp_image(16, (0, 0, 255, 255))
        good = ico_file([(16, bmp)])
        cut_directory = struct.pack("<HHH", 0, 1, 3) + good[6:22]
        outside = bytearray(good)
        struct.pack_into("<I", outside, 18, len(good))
        cases = [
            ("a PNG file", png_image(16, (1, 2, 3, 255)), "it is a PNG image, not an icon file"),
            ("a cursor", b"\0\0\2\0" + good[4:], "it is a cursor (.cur)"),
            ("a bitmap", b"BM" + bytes(60), "it is a bitmap (.bmp)"),
            ("no images", struct.pack("<HHH", 0, 1, 0), "it holds no images"),
            ("too short", b"\0\0\1", "it is 3 bytes, too short for an icon file"),
            ("directory cut off", cut_directory, "its directory lists 3 images, but the file ends inside it"),
            ("image outside", bytes(outside), "image 1 (16x16) lies outside the file"),
            ("neither PNG nor bitmap", ico_file([(32, b"GIF89a" + bytes(100))]),
             "image 1 (32x32) is neither a PNG image nor a bitmap"),
        ]
        for name, content, message in cases:
            with self.subTest(case=name):
                path = self.write_file("bad.ico", content)
                stderr = self.refused("--icon", path)
                self.assertIn("--icon %s is not a valid icon file: %s" % (path, message), stderr)
        self.assertIn("--icon: cannot read", self.refused("--icon", os.path.join(self.work, "missing.ico")))

    def test_refused_version_information(self):
        bad_file = self.write_file("bad-version.txt", "ProductName=Tool\nProduct Name=Tool\n")
        cases = [
            (["--version-info", "Productname"], 2, '"Productname" is not KEY=VALUE'),
            (["--version-info", "Product=Tool"], 2, '"Product" is not a version key; the keys are CompanyName,'),
            (["--version-info", "ProductName="], 2, "ProductName has no value"),
            (["--version-info", "FileVersion=beta"], 1, 'FileVersion "beta" does not begin with a version number'),
            (["--version-info", "ProductVersion=1.70000"], 1, 'ProductVersion "1.70000" has a part larger than 65535'),
            (["--version-info-file", bad_file], 1, 'line 2: "Product Name" is not a version key'),
            (["--version-lang", "0x409"], 2, "give --version-info or --version-info-file too"),
            (["--version-info", "Comments=x", "--version-lang", "en-US"], 2, "--version-lang takes a language"),
        ]
        for args, status, message in cases:
            with self.subTest(args=args):
                self.assertIn(message, self.refused(*args, status=status))


class HelpTest(ProductCase):
    def test_help_names_the_new_options_and_keys(self):
        result = self.run_sfxpack("--help")
        for text in ("--icon FILE.ico", "--version-info KEY=VALUE", "--version-info-file FILE",
                     "--version-lang LANGID", "--require-admin", '--sign "COMMAND {}"', "OriginalFilename",
                     "4 GiB"):
            self.assertIn(text, result.stdout)


class ElevationTest(ProductCase):

    def manifest(self, data):
        return resources(pefile.PE(data=data[:overlay_start(data)]))[(RT_MANIFEST, 1)][1].decode()

    def test_require_admin_changes_the_execution_level_alone(self):
        _, plain = self.pack()
        out, data = self.pack("--require-admin")
        before, after = self.manifest(plain), self.manifest(data)
        self.assertIn('level="asInvoker"', before)
        self.assertEqual(after, before.replace('level="asInvoker"', 'level="requireAdministrator"'))
        self.assertEqual(parse_inspect(self.inspect(out).stdout)["executionLevel"], "requireAdministrator")

    def test_protected_folders_are_warned_about(self):
        warning = "where only an administrator may write"
        cases = [
            (["--base", "registry:HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion:ProgramFilesDir"], "Program Files"),
            (["--base", "env:ProgramFiles(x86)"], "Program Files"),
            (["--base", "env:windir"], "the Windows folder"),
            (["--base", "windows"], "the Windows folder"),
            (["--base", "system"], "the Windows folder"),
            (["--folder", "C:\\Program Files\\Tool"], "Program Files"),
            (["--base", "temp", "--folder", "c:\\windows\\Fonts"], "the Windows folder"),
            (["--base", "temp"], None),
            (["--base", "env:ProgramFiles", "--folder", "D:\\Tools"], None),
            (["--folder", "C:\\WindowsApps"], None),
        ]
        for args, place in cases:
            with self.subTest(args=args):
                result = self.run_sfxpack("--stub", self.stub, "-o", os.path.join(self.work, "w.exe"), *args,
                                          self.small)
                self.assertEqual(result.returncode, 0, result.stderr)
                if place is None:
                    self.assertNotIn(warning, result.stderr)
                    continue
                self.assertIn("the files go below %s, %s" % (place, warning), result.stderr)
                self.assertIn("--require-admin", result.stderr)
                quiet = self.run_sfxpack("--stub", self.stub, "-o", os.path.join(self.work, "w.exe"), *args,
                                         "--require-admin", self.small)
                self.assertNotIn(warning, quiet.stderr)


class RewriterLimitsTest(ProductCase):
    """Stubs whose resources cannot be rewritten safely are refused, naming why."""

    def patched(self, name, patch):
        with open(self.stub, "rb") as f:
            image = bytearray(f.read())
        pe = pefile.PE(data=bytes(image))
        patch(pe, image)
        return self.write_file(name, bytes(image))

    def test_refused_stubs(self):
        def point_iat_at_relocations(pe, image):
            directory = pe.OPTIONAL_HEADER.DATA_DIRECTORY[12].get_file_offset()
            struct.pack_into("<I", image, directory, pe.sections[-1].VirtualAddress)

        def relocate_the_resources(pe, image):
            block = pe.sections[-1].PointerToRawData
            rsrc = [s for s in pe.sections if s.Name.startswith(b".rsrc")][0]
            struct.pack_into("<I", image, block, rsrc.VirtualAddress)

        cases = [
            ("no resources", self.write_file("bare.exe", make_pe()), "it has no resource section of its own"),
            ("a directory after the resources", self.patched("iat.exe", point_iat_at_relocations),
             "data that the image points at lies in or after its resource section"),
            ("relocations into the resources", self.patched("reloc.exe", relocate_the_resources),
             "a base relocation is damaged or patches the resources"),
        ]
        for name, stub, message in cases:
            with self.subTest(case=name):
                out = os.path.join(self.work, "refused.exe")
                result = self.run_sfxpack("--stub", stub, "-o", out, "--version-info", "Comments=x", self.small)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn("cannot rewrite the stub's resources: " + message, result.stderr)
                self.assertFalse(os.path.exists(out))


class SignInPackTest(ProductCase):

    def test_commands_that_fail_or_do_not_sign(self):
        cases = [
            ("sh -c 'exit 3' sh {}", 1, "the signing command ended with exit status 3"),
            ("true {}", 1, "the file carries no signature"),
            ("true", 1, "or not read its path from SFXPACK_FILE (it holds no {})"),
            ("truncate -s -30 {}", 1, "no longer passes the stub's header check"),
            ("no-such-signing-tool {}", 1, "cannot start no-such-signing-tool: No such file or directory"),
            # What only a shell acts on is refused before anything is packed.
            ("osslsigncode -in {} -out {}.s && mv {}.s {}", 2,
             "an unquoted '&' at character 31, which sh would act on"),
            ("signtool {} >log", 2, "an unquoted '>' at character 13"),
            ("jsign --storepass \"$PASS\" {}", 2, "a '$' within double quotes at character 20"),
            ("sign ~/key.pem {}", 2, "an unquoted '~' at character 6"),
            ("sign {} # a comment", 2, "an unquoted '#' at character 9"),
            ("signtool 'open {}", 2, "a single quote that is not closed at character 10"),
            (" ", 2, "the command names no program"),
        ]
        for command, status, message in cases:
            with self.subTest(command=command):
                self.assertIn(message, self.refused("--sign", command, status=status))

    def test_the_path_reaches_the_program_whole(self):
        """Output names that shell text would run or split reach the program
        as one argument where {} stands, quoted or bare, and in
        SFXPACK_FILE; a name that begins with a dash is no option."""
        record = os.path.join(self.work, "record")
        script = self.write_file("record.sh", '#!/bin/sh\nprintf "%s\\0" "$@" "$SFXPACK_FILE" > "$SFX_RECORD"\n'
                                              'exit 3\n')
        os.chmod(script, 0o755)
        names = ["tool setup.exe", 'say "hi".exe', "it's.exe", "a;touch PWNED;.exe", "$(touch PWNED).exe",
                 "`touch PWNED`.exe", "a&touch PWNED&.exe", "a|touch PWNED.exe", "%PATH%.exe", "two\nlines.exe",
                 "-rf.exe"]
        templates = [("%s {}", ""), ('%s "{}"', ""), ("%s '{}'", ""), ("%s --in={}", "--in="),
                     ('%s "--in={}"', "--in=")]
        for name in names:
            for template, before in templates:
                with self.subTest(name=name, template=template):
                    result = subprocess.run([test_sfxpack.SFXPACK, "--stub", self.stub, "-o", name, "--sign",
                                             template % script, self.small], cwd=self.work, capture_output=True,
                                            text=True, env=dict(os.environ, SFX_RECORD=record))
                    self.assertIn("the signing command ended with exit status 3", result.stderr)
                    with open(record, "rb") as f:
                        words = f.read().decode().split("\0")[:-1]
                    path = words[-1]
                    self.assertTrue(path.startswith(("./" if name[0] == "-" else "") + name + ".tmp-"), path)
                    self.assertEqual(words[:-1], [before + path])
                    self.assertFalse(os.path.exists(os.path.join(self.work, "PWNED")))
                    self.assertFalse(os.path.exists(os.path.join(self.work, name)))

    @unittest.skipUnless(shutil.which("osslsigncode") and shutil.which("openssl"), "osslsigncode or openssl missing")
    def test_signed_by_osslsigncode_in_the_pack_step(self):
        key, cert = os.path.join(self.work, "key.pem"), os.path.join(self.work, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=Throwaway test signer", "-keyout", key, "-out", cert],
                       check=True, capture_output=True)
        # osslsigncode writes a new file: a script moves it over the old one.
        command = ("sh -c 'osslsigncode sign -certs \"$0\" -key \"$1\" -h sha256 -n Tool -in \"$SFXPACK_FILE\" "
                   "-out \"$SFXPACK_FILE.signed\" && mv \"$SFXPACK_FILE.signed\" \"$SFXPACK_FILE\"' '%s' '%s'"
                   % (cert, key))
        out, data = self.pack("--icon", self.icon, *self.version_args(), "--sign", command, name="tool's setup.exe")
        verified = subprocess.run(["osslsigncode", "verify", "-CAfile", cert, "-in", out], capture_output=True,
                                  text=True)
        self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
        self.assertTrue(os.access(out, os.X_OK))
        fields = parse_inspect(self.inspect(out).stdout)
        self.assertTrue(fields["signature"].endswith("after the archive"), fields)
        self.assertEqual(fields["version ProductName"], VERSION["ProductName"])
        pe = pefile.PE(data=data)
        self.assertEqual(version_strings(pe)["000004b0"], VERSION)
        with zipfile.ZipFile(out) as archive:
            self.assertIsNone(archive.testzip())
        self.assertEqual([n for n in os.listdir(self.work) if ".tmp-" in n], [])


class SizeLimitTest(ProductCase):

    def test_four_gib_is_refused_before_anything_is_written(self):
        path = os.path.join(self.work, "huge.zip")
        size = 0xFFFFFFFF - 1000
        end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, 46, 0, 0)
        with open(path, "wb") as f:
            f.truncate(size - len(end))
            f.seek(size - len(end))
            f.write(end)
        try:
            stderr = self.refused(source=path)
        finally:
            os.remove(path)
        self.assertIn("with room for a signature (64 KiB) that is 4 GiB or more", stderr)
        self.assertIn("split the payload into two distributables", stderr)


def main():
    global SOURCE_DIR
    argv = test_sfxpack.configure()
    SOURCE_DIR = test_sfxpack.SOURCE_DIR
    unittest.main(argv=argv, verbosity=2)


SOURCE_DIR = None

if __name__ == "__main__":
    main()
