"""The free-space question, provoked without a small disk.

The check adds up the sizes the directory claims, folders included, so a
directory that repeats one folder entry claiming 4 GiB some 65,000 times
asks for about 281 TB, more than any test machine has, while the archive
stays a few megabytes.  Extracting it writes nothing more: a folder's name
that declares bytes is damaged data, reported once and skipped with Skip
All (sfxpack would refuse such an archive, so its check is left out).
"""

import re

from harness import EXIT_CANCELLED, EXIT_WRITE_FAILED, IDCANCEL, IDNO, IDYES, IN_GUEST, MESSAGES, E2ECase, winpath
from harness import NAME_LABEL, SKIP_ALL
from zipcraft import CD_USIZE, ZipPatch, zip_entries

TITLE = "E2E Space"
# The emulated guest takes minutes over 65,000 entries; 2,000 still claim
# 8 TB, more than its shared disk has.
COPIES = 2000 if IN_GUEST else 0xFFFF - 2
CLAIMED = 0xFFFFFFFF


class SpaceCases(E2ECase):

    def huge_claim(self):
        archive = zip_entries(self.tmp / "input.zip", [("real.txt", "real data"), ("big/", b"")])
        patch = ZipPatch(archive)
        patch.set_central("big/", CD_USIZE, CLAIMED, 4)
        patch.repeat_last_central_header(COPIES)
        return patch.save(archive)

    def assert_question(self, box):
        """Message 22 with both figures and the note for quiet mode."""
        pattern = re.escape(MESSAGES[22] % ("@", "@", MESSAGES[50])).replace("@", "([0-9,]+)")
        match = re.fullmatch(pattern, box.message)
        self.assertIsNotNone(match, box.describe())
        required, available = (int(m.replace(",", "")) for m in match.groups())
        # Every size is rounded up to whole clusters: the claimed ones and
        # the real file's nine bytes.  Some power of two from 512 bytes to
        # 16 MB must be the cluster size that explains the sum exactly.
        def needed(cluster):
            return (COPIES + 1) * -(-CLAIMED // cluster) * cluster + cluster
        clusters = [1 << k for k in range(9, 25) if needed(1 << k) == required]
        self.assertEqual(len(clusters), 1, "%d is no sum of whole clusters" % required)
        self.assertGreater(required, available)
        self.assert_message_box(box, box.message, TITLE, "question",
                                {IDYES: "&Yes", IDNO: "&No", IDCANCEL: "Cancel"})

    def test_not_enough_space(self):
        archive = self.huge_claim()
        for answer, code in ((IDNO, EXIT_CANCELLED), (IDYES, 0)):
            with self.subTest(answer=answer):
                dest = self.make_files("dest%d" % answer, {})
                exe = self.pack(archive, "space%d.exe" % answer, title=TITLE, no_dialog=True,
                                folder=winpath(dest), no_check=True)
                session = self.run_exe(exe)
                box = session.wait_window(TITLE)
                self.assert_question(box)
                box.click(answer)
                if answer == IDYES:
                    report = session.wait_window(TITLE + " - Error")
                    self.assertEqual(report.text(NAME_LABEL), "big", report.describe())
                    report.click(SKIP_ALL)
                self.assertEqual(session.exit_code(60), code)
                extracted = sorted(p.name for p in dest.iterdir())
                self.assertEqual(extracted, ["real.txt"] if code == 0 else [])

    def test_quiet_run_ends_without_asking(self):
        # Nobody is there to make room: /q ends the run as a full disk
        # would, before anything is written.
        archive = self.huge_claim()
        dest = self.make_files("dest", {})
        exe = self.pack(archive, title=TITLE, folder=winpath(dest), summary=True, no_check=True)
        session = self.run_exe(exe, "/q")
        self.assertEqual(session.exit_code(60, windows=False), EXIT_WRITE_FAILED)
        self.assertEqual(list(dest.iterdir()), [])

    def test_the_volume_of_the_target_folder_is_measured(self):
        # A small volume mounted below the drive's root (a mounted folder on
        # Windows; any mount point under Wine): its own free space counts,
        # not the root's, so the question comes before the files.
        dest = self.small_file_system(256)
        archive = zip_entries(self.tmp / "input.zip", [("big.bin", b"x" * (600 * 1024))])
        # The volume is the header's base, which the stub follows: under Wine
        # a mount point reads as a link, refused on the header's own folder.
        exe = self.pack(archive, title=TITLE, no_dialog=True, base="env:SFX_E2E_SMALL")
        session = self.run_exe(exe, env={"SFX_E2E_SMALL": winpath(dest)})
        box = session.wait_window(TITLE)
        match = re.search(r"Available space: ([0-9,]+) bytes", box.message)
        self.assertIsNotNone(match, box.describe())
        self.assertLessEqual(int(match.group(1).replace(",", "")), 256 * 1024, box.describe())
        box.click(IDCANCEL)
        self.assertEqual(session.exit_code(), EXIT_CANCELLED)
        self.assertEqual(list(dest.iterdir()), [], "nothing written after Cancel")
