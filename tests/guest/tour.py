"""One run through every window a user can meet, photographed for the
README: the agreement, the main dialog, its progress face, the overwrite
question, the error dialog and the summary.  Run by `release.py shots DIR`
against the release in the guest; run alone (python3 -m unittest tour from
tests/e2e with SFX_SHOTS set) it photographs the host's 64-bit twin.

Not a test of the stub: every window is still checked for what it must be
before its picture is taken, so a wrong picture cannot be taken silently.
"""

import os
import sys
import time
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))

from harness import IN_GUEST, SLOWER, IDCANCEL, IDNO, IDOK, IDYES, MESSAGES, E2ECase, winpath  # noqa: E402
from zipcraft import ZipPatch  # noqa: E402

TITLE = "Hello Setup"
SHOTS = Path(os.environ.get("SFX_SHOTS", "docs/screenshots"))
AGREE = 1
# Enough files for the progress face to be caught a third of the way.
PARTS = 300 if IN_GUEST else 3000
FILE_NAME, OVERWRITE_YES, SKIP = 116, 6, 112
LICENSE = ("Hello 1.0 licence\n\nYou may install and use this software on any number of computers. "
           "It comes without any warranty.\n\nPress \"I Agree\" to install it.")


class Tour(E2ECase):

    def archive(self):
        """Many files, so the progress face can be caught; one that is
        already in the target, and one damaged at the end."""
        path = self.tmp / "hello.zip"
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
            archive.writestr("readme.txt", "Hello, world.\r\n")
            for i in range(PARTS):
                archive.writestr("hello/data/part%04d.dat" % i, ("%d " % i) * 400)
            archive.writestr("hello/hello.exe", b"MZ" + bytes(3000))
            archive.writestr("hello/notes.txt", "Notes. " * 3000)
        patch = ZipPatch(path)
        patch.break_deflate_block("hello/notes.txt")
        return patch.save(path)

    def test_tour(self):
        dest = self.make_files("Hello", {"hello/hello.exe": "an older hello"})
        exe = self.pack(self.archive(), "hello-setup.exe", title=TITLE, folder=winpath(dest), summary=True,
                        description="Hello 1.0 for Windows.\r\nThe files go into the folder above.",
                        prompt="agree", prompt_caption="Licence", prompt_text=LICENSE,
                        about="Hello 1.0, packed with sfxpack.")
        session = self.run_exe(exe)

        prompt = session.wait_window("Licence")
        session.screenshot(prompt, SHOTS / "prompt.png")
        prompt.click(AGREE)
        session.wait_gone(prompt)

        dialog = session.wait_window(TITLE)
        self.assert_main_dialog(dialog, TITLE)
        session.screenshot(dialog, SHOTS / "main.png")
        dialog.click(IDOK)
        # Stop (and look) once a third of the parts is out.
        deadline = time.monotonic() + 60 * SLOWER
        while True:
            main = next(w for w in session.dump() if w.caption == TITLE)
            name = main.text(FILE_NAME)
            if name.startswith("hello\\data\\part") and int(name[-8:-4]) >= PARTS // 3:
                break
            self.assertLess(time.monotonic(), deadline, main.describe())
        session.click(IDCANCEL, dialog)
        question = session.wait_window(MESSAGES[2])
        main = next(w for w in session.dump() if w.caption == TITLE)
        session.move(question, main.rect[0], main.rect[3] + 40)
        session.screenshot(main, SHOTS / "progress.png")
        question.click(IDNO)
        session.wait_gone(question)

        overwrite = session.wait_window(MESSAGES[45], 120)
        session.screenshot(overwrite, SHOTS / "overwrite.png")
        overwrite.click(OVERWRITE_YES)
        session.wait_gone(overwrite)

        error = session.wait_window("Error")
        session.screenshot(error, SHOTS / "error.png")
        error.click(SKIP)
        session.wait_gone(error)

        summary = session.wait_window(TITLE, skip=[dialog])
        self.assertTrue(summary.message.startswith(MESSAGES[42][:20]), summary.describe())
        session.screenshot(summary, SHOTS / "summary.png")
        summary.click(IDOK)
        self.assertEqual(session.exit_code(), 0)
