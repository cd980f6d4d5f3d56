"""A distributable signed after packing, as publishers ship it: the
certificate table goes after the archive, the header still points at the
archive, and the stub extracts as before."""

import shutil
import subprocess
import unittest

from harness import EXAMPLES, SFXPACK, E2ECase, winpath


class SignedCases(E2ECase):

    def sign(self, exe):
        """`exe` signed with a throwaway self-signed certificate."""
        if not (shutil.which("osslsigncode") and shutil.which("openssl")):
            raise unittest.SkipTest("osslsigncode or openssl missing (scripts/packages.txt)")
        key, cert, signed = self.tmp / "key.pem", self.tmp / "cert.pem", self.tmp / "signed.exe"
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                        "-subj", "/CN=Throwaway test signer", "-keyout", str(key), "-out", str(cert)],
                       check=True, capture_output=True)
        subprocess.run(["osslsigncode", "sign", "-certs", str(cert), "-key", str(key), "-h", "sha256",
                        "-n", "Setup", "-in", str(exe), "-out", str(signed)], check=True, capture_output=True)
        verified = subprocess.run(["osslsigncode", "verify", "-CAfile", str(cert), "-in", str(signed)],
                                  capture_output=True, text=True)
        self.assertEqual(verified.returncode, 0, verified.stdout + verified.stderr)
        return signed

    def test_signed_distributable_extracts(self):
        dest = self.tmp / "dest"
        dest.mkdir()
        exe = self.pack_hello(title="E2E Signed", no_dialog=True, folder=winpath(dest))
        signed = self.sign(exe)
        inspected = subprocess.run([str(SFXPACK), "--inspect", str(signed)], capture_output=True, text=True)
        self.assertEqual(inspected.returncode, 0, inspected.stderr)
        self.assertIn("after the archive", inspected.stdout)
        session = self.run_exe(signed)
        self.assertEqual(session.exit_code(windows=False), 0)
        self.assert_same_tree(EXAMPLES / "hello", dest)
