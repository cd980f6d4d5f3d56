"""A ZIP the stub cannot read as it stands, made extractable by
`sfxpack --repack`: what lands on disk matches unzip's view of the original.
"""

import struct
import subprocess

from harness import E2ECase, winpath
from zipcraft import END_DIRECTORY_OFFSET, END_SIGNATURE, make_sample_tree

TITLE = "E2E Repack"
# Seconds a file time may differ from unzip's: MS-DOS times keep even ones.
TIME_SLACK = 2


class RepackCases(E2ECase):

    def test_zip64_located_archive_extracts_after_repack(self):
        source = make_sample_tree(self.tmp / "source")
        archive = self.tmp / "zip64.zip"
        subprocess.run(["zip", "-q", "-r", "-fz", str(archive), "."], cwd=source, check=True)
        data = archive.read_bytes()
        end = data.rindex(END_SIGNATURE)
        # Found only through the Zip64 records: the plain end record holds
        # a placeholder where the directory offset belongs.
        self.assertEqual(struct.unpack_from("<I", data, end + END_DIRECTORY_OFFSET)[0], 0xFFFFFFFF)

        dest = self.tmp / "dest"
        dest.mkdir()
        exe = self.pack(archive, title=TITLE, no_dialog=True, folder=winpath(dest), repack=True)
        session = self.run_exe(exe)
        self.assertEqual(session.exit_code(windows=False), 0)

        expected = self.unzip(archive, self.tmp / "unzip")
        self.assert_same_tree(expected, dest)
        late = {}
        for path in expected.rglob("*"):
            if path.is_file() and path.stat().st_size:
                got = (dest / path.relative_to(expected)).stat().st_mtime
                if abs(got - path.stat().st_mtime) > TIME_SLACK:
                    late[path.relative_to(expected).as_posix()] = (path.stat().st_mtime, got)
        self.assertEqual(late, {}, "file times differ from unzip's (unzip, stub)")
