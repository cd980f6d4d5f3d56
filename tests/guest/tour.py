"""One run through every window a user can meet, photographed for
docs/screenshots: the agreement, the main dialog, its progress face, the overwrite
question, the error dialog and the summary.  Run by `release.py shots DIR`
against the release in the guest; run alone (python3 -m unittest tour from
tests/e2e with SFX_SHOTS set) it photographs the host's 64-bit twin.

Not a test of the stub: every window is still checked for what it must be
before its picture is taken, so a wrong picture cannot be taken silently.
"""

import os
import shutil
import sys
import time
import warnings
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))

import guestlink  # noqa: E402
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
        """Many files, so the progress face can be caught; one entry twice,
        so the second asks before it overwrites the first; one damaged at
        the end."""
        path = self.tmp / "hello.zip"
        with warnings.catch_warnings(), zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
            warnings.simplefilter("ignore")         # the duplicate name is the point
            archive.writestr("readme.txt", "Hello, world.\r\n")
            archive.writestr("hello/hello.exe", b"MZ" + bytes(1000))
            for i in range(PARTS):
                archive.writestr("hello/data/part%04d.dat" % i, ("%d " % i) * 400)
            archive.writestr("hello/hello.exe", b"MZ" + bytes(3000))
            archive.writestr("hello/notes.txt", "Notes. " * 3000)
        patch = ZipPatch(path)
        patch.break_deflate_block("hello/notes.txt")
        return patch.save(path)

    def test_tour(self):
        # In the guest the pictures show what a user would see: the
        # distributable in D:\Downloads (the agent maps D: to the share) and
        # the files going below C:\Program Files, inside the guest.
        if IN_GUEST:
            downloads = guestlink.GUEST_SHARE / "Downloads"
            shown, target = "D:\\Downloads\\hello-setup.exe", "C:\\Program Files\\Hello"
        else:
            downloads = self.tmp / "Downloads"
            target = winpath(self.make_files("Hello", {}))
        downloads.mkdir(exist_ok=True)
        exe = self.pack(self.archive(), "hello-setup.exe", title=TITLE, folder=target, summary=True,
                        description="Hello 1.0 for Windows.\r\nThe files go into the folder above.",
                        prompt="agree", prompt_caption="Licence", prompt_text=LICENSE,
                        about="Hello 1.0, packed with sfxpack.")
        exe = Path(shutil.move(str(exe), str(downloads / exe.name)))
        if not IN_GUEST:
            shown = winpath(exe)
        session = self.session().start('"%s"' % shown, cwd=downloads)

        prompt = session.wait_window("Licence")
        session.screenshot(prompt, SHOTS / "prompt.png")
        prompt.click(AGREE)
        session.wait_gone(prompt)

        dialog = session.wait_window(TITLE)
        self.assert_main_dialog(dialog, TITLE)
        session.screenshot(dialog, SHOTS / "main.png")
        dialog.click(IDOK)
        if IN_GUEST:
            # C:\Program Files\Hello is new: the stub asks before making it.
            session.answer(MESSAGES[2], IDYES)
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
