"""Write failures: a target on a small file system that fills up.  The
report names the full path, offers Retry (which writes the whole block
again), and Skip deletes the partial file while the run goes on.  Needs
root for the mount; skipped without it."""

import os
import zipfile

from harness import MESSAGES, E2ECase, winpath
from harness import NAME_LABEL, RETRY, SKIP, TEXT_LABEL

TITLE = "E2E Write"
ERROR_CAPTION = TITLE + " - Error"


class WriteCases(E2ECase):

    def test_disk_full_is_retried_then_skipped(self):
        dest = self.small_file_system(256)
        archive = self.make_zip({"big.bin": os.urandom(600 * 1024), "small.txt": "fits"},
                                method=zipfile.ZIP_STORED)
        # The volume is the header's base, which the stub follows: under Wine
        # a mount point reads as a link, refused on the header's own folder.
        exe = self.pack(archive, title=TITLE, no_dialog=True, base="env:SFX_E2E_SMALL")
        session = self.run_exe(exe, env={"SFX_E2E_SMALL": winpath(dest)})
        window = session.wait_window()
        if window.caption == TITLE:         # the free-space question, when Wine sees the small volume
            session.answer(TITLE, 6)
            window = session.wait_window(ERROR_CAPTION)
        self.assertEqual(window.caption, ERROR_CAPTION, window.describe())
        self.assertEqual(window.text(NAME_LABEL), winpath(dest / "big.bin"), window.describe())
        self.assertTrue(window.text(TEXT_LABEL).startswith(MESSAGES[27]), window.describe())
        self.assertGreater(len(window.text(TEXT_LABEL)), len(MESSAGES[27]), "the system's text follows")
        self.assertEqual(window.default_id, RETRY, window.describe())
        # Retry meets the same full disk and asks again.
        window.click(RETRY)
        session.wait_gone(window)
        again = session.wait_window(ERROR_CAPTION)
        self.assertTrue(again.text(TEXT_LABEL).startswith(MESSAGES[27]), again.describe())
        again.click(SKIP)
        self.assertEqual(session.exit_code(), 0)
        self.assertFalse((dest / "big.bin").exists(), "a failed entry leaves no partial file")
        self.assertEqual((dest / "small.txt").read_text(), "fits")
