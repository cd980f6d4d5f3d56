"""A distributable packed as the publisher's product: their icon in the
dialogs, their version information, a manifest that asks for elevation, and
a signature added in the pack step.  The stub runs from the rewritten image
as from the one it was built with."""

import shutil
import struct
import subprocess
import unittest

from harness import EXAMPLES, IDOK, E2ECase, winpath
from harness import APP_ICON

TITLE = "E2E Product"
RED = (255, 0, 0)


def red_icon():
    """An .ico of red 16x16, 32x32 and 48x48 bitmaps (32-bit, opaque)."""
    images = []
    for size in (16, 32, 48):
        header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
        images.append((size, header + bytes((0, 0, 255, 255)) * size * size + bytes(((size + 31) // 32) * 4 * size)))
    directory, data = b"", b""
    offset = 6 + 16 * len(images)
    for size, image in images:
        directory += struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return struct.pack("<HHH", 0, 1, len(images)) + directory + data


class ProductCases(E2ECase):

    def product_options(self):
        icon = self.tmp / "red.ico"
        icon.write_bytes(red_icon())
        version = self.tmp / "version.txt"
        version.write_text("ProductName=E2E Tool\nFileVersion=3.1.4.1\nCompanyName=Example Ltd\n", encoding="utf-8")
        return {"icon": icon, "version_info_file": version}

    def test_dialog_shows_the_publishers_icon(self):
        dest = self.tmp / "dest"
        dest.mkdir()
        exe = self.pack_hello(title=TITLE, folder=winpath(dest), **self.product_options())
        session = self.run_exe(exe)
        dialog = session.wait_window(TITLE)
        left, top, right, bottom = dialog.control(APP_ICON).rect
        picture = session.screenshot(dialog, self.tmp / "main.png")
        self.assertEqual(picture.rgb((left + right) // 2, (top + bottom) // 2), RED, "the icon's centre")
        dialog.click(IDOK)
        self.assertEqual(session.exit_code(), 0)
        self.assert_same_tree(EXAMPLES / "hello", dest)

    def test_signed_in_the_pack_step_and_elevated(self):
        if not (shutil.which("osslsigncode") and shutil.which("openssl")):
            raise unittest.SkipTest("osslsigncode or openssl missing (scripts/packages.txt)")
        key, cert = self.tmp / "key.pem", self.tmp / "cert.pem"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=Throwaway test signer", "-keyout", str(key), "-out", str(cert)],
                       check=True, capture_output=True)
        # osslsigncode writes a new file, which the script moves over the old one.
        sign = ("sh -c 'osslsigncode sign -certs \"$0\" -key \"$1\" -h sha256 -in \"$SFXPACK_FILE\" "
                "-out \"$SFXPACK_FILE.signed\" && mv \"$SFXPACK_FILE.signed\" \"$SFXPACK_FILE\"' '%s' '%s'"
                % (cert, key))
        dest = self.tmp / "dest"
        dest.mkdir()
        exe = self.pack_hello(title=TITLE, no_dialog=True, folder=winpath(dest), require_admin=True, sign=sign,
                              **self.product_options())
        verified = subprocess.run(["osslsigncode", "verify", "-CAfile", str(cert), "-in", str(exe)],
                                  capture_output=True, text=True)
        self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
        session = self.run_exe(exe)
        self.assertEqual(session.exit_code(windows=False), 0)
        self.assert_same_tree(EXAMPLES / "hello", dest)
