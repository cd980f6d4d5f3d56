"""The main dialog's two faces: what the set-up face shows for the header's
settings (folder caption, description, fixed folder, automatic start), the
progress face with its bar, percentage and file name, and the Stop question
answered both ways on a tree large enough to be caught mid-run."""

import os
import time
import zipfile

from harness import (IN_GUEST, SLOWER, BROWSE_BUTTON, describe_windows, ES_READONLY, EXAMPLES, EXIT_CANCELLED,
                     FOLDER_EDIT, IDCANCEL, IDNO, IDOK, IDYES, MESSAGES,
                     E2ECase, winpath)
from harness import DESCRIPTION, FILE_CAPTION, FILE_NAME, FOLDER_CAPTION, LINK, PROGRESS

TITLE = "E2E Main"
BAR_BLUE, WHITE = (0, 0, 192), (255, 255, 255)
# Enough small files that Wine is still at work when the driver clicks Stop;
# the emulated guest writes a few files a second, so fewer do there.
TREE_FILES = 150 if IN_GUEST else 4000


class MainDialogCases(E2ECase):

    def open_dialog(self, args="", **options):
        options.setdefault("title", TITLE)
        options.setdefault("folder", winpath(self.tmp / "dest"))
        exe = self.pack_hello(**options)
        session = self.run_exe(exe, args)
        return session, session.wait_window(TITLE)

    def big_tree(self):
        """An archive of TREE_FILES files of 1 to 3 KB, distinct contents."""
        files = {"d%02d/f%04d.txt" % (i % 40, i): (("%d " % i) * 700)[:1000 + i % 2000]
                 for i in range(TREE_FILES)}
        return self.make_zip(files, "tree.zip"), files

    def test_set_up_face_shows_the_header_settings(self):
        cases = [
            # options, folder caption row, description
            ({}, 47, ""),
            ({"temp_folder": True, "description": "Files for the\r\nsecond disk & more."}, 46,
             "Files for the\r\nsecond disk & more."),
        ]
        for options, caption_row, description in cases:
            with self.subTest(options=options):
                session, dialog = self.open_dialog(**options)
                self.assertEqual(dialog.text(FOLDER_CAPTION), MESSAGES[caption_row], dialog.describe())
                self.assertEqual(dialog.text(DESCRIPTION), description.replace("\r\n", "\n")
                                 if "\r\n" not in dialog.text(DESCRIPTION) else description)
                self.assertTrue(dialog.control(DESCRIPTION).visible)
                # The link label has no address to show: hidden, so it
                # neither shows the hand nor opens anything.
                for hidden in (FILE_CAPTION, PROGRESS, FILE_NAME, LINK):
                    self.assertFalse(dialog.control(hidden).visible, dialog.describe())
                self.close_main_dialog(session, dialog)

    def test_fixed_folder_is_read_only_outside_safe_mode(self):
        for args, editable in (("", False), ("-s", True)):
            with self.subTest(args=args):
                session, dialog = self.open_dialog(args, fixed_folder=True)
                edit = dialog.control(FOLDER_EDIT)
                self.assertEqual(not (edit.style & ES_READONLY), editable, dialog.describe())
                self.assertEqual(dialog.control(BROWSE_BUTTON).visible, editable, dialog.describe())
                self.assertEqual(edit.text, winpath(self.tmp / "dest"))
                self.close_main_dialog(session, dialog)

    def test_automatic_start_only_outside_safe_mode(self):
        dest = self.tmp / "dest"
        dest.mkdir()
        exe = self.pack_hello(title=TITLE, folder=winpath(dest), auto_start=True)
        # Safe mode waits for the user even so.
        session = self.run_exe(exe, "-s")
        dialog = session.wait_window(TITLE)
        self.assertTrue(dialog.control(IDOK).enabled, dialog.describe())
        self.assertEqual(list(dest.iterdir()), [])
        self.close_main_dialog(session, dialog)
        # Without it, nobody clicks and the files arrive.
        session = self.run_exe(exe)
        self.assertEqual(session.exit_code(), 0)
        self.assert_same_tree(EXAMPLES / "hello", dest)

    def start_tree_and_stop(self, dest, name):
        """Starts extracting the big tree from the dialog and presses Stop at
        once; answers the session, the dialog and the question."""
        archive, files = self.big_tree()
        exe = self.pack(archive, name, title=TITLE, folder=winpath(dest))
        session = self.run_exe(exe)
        dialog = session.wait_window(TITLE)
        dialog.click(IDOK)
        session.click(IDCANCEL, dialog)
        question = session.wait_window(MESSAGES[2])
        self.assert_message_box(question, MESSAGES[28], MESSAGES[2], "question",
                                {IDYES: "&Yes", IDNO: "&No"})
        return session, dialog, question, files

    def test_stop_answered_no_goes_on_to_the_end(self):
        dest = self.tmp / "dest"
        dest.mkdir()
        session, dialog, question, files = self.start_tree_and_stop(dest, "no.exe")
        # While the question is open the worker waits: the progress face is
        # up, and the bar shows how far it got.
        face = session.dump()
        main = next(w for w in face if w.caption == TITLE)
        self.assertEqual(main.text(IDCANCEL), MESSAGES[39], main.describe())
        self.assertFalse(main.control(IDOK).enabled, main.describe())
        for shown in (FILE_CAPTION, PROGRESS, FILE_NAME):
            self.assertTrue(main.control(shown).visible, main.describe())
        self.assertFalse(main.control(DESCRIPTION).visible, main.describe())
        self.assertIn(main.text(FILE_NAME).replace("\\", "/"), files, "the name of an entry")
        question.click(IDNO)
        session.wait_gone(question)
        self.assertEqual(session.exit_code(120), 0)
        self.assertEqual(sum(1 for p in dest.rglob("*") if p.is_file()), len(files))

    def test_stop_answered_yes_ends_the_run_without_a_partial_file(self):
        dest = self.tmp / "dest"
        dest.mkdir()
        session, dialog, question, files = self.start_tree_and_stop(dest, "yes.exe")
        question.click(IDYES)
        self.assertEqual(session.exit_code(60), EXIT_CANCELLED)
        extracted = {p.relative_to(dest).as_posix(): p for p in dest.rglob("*") if p.is_file()}
        self.assertLess(len(extracted), len(files), "the run stopped before the end")
        for name, path in extracted.items():
            self.assertEqual(path.read_text(), files[name], "a stopped run leaves only whole files")

    def test_progress_face_and_the_long_file_name(self):
        """The bar's blue part and the percentage over it, and a file name
        too long for its label, shortened in the middle; pictures kept in
        the case's folder (progress.png) to look at."""
        dest = self.tmp / "dest"
        dest.mkdir()
        deep = "/".join(["a-rather-long-folder-name-%d" % i for i in range(4)]) + "/"
        files = {deep + "f%04d.bin" % i: os.urandom(2000) for i in range(TREE_FILES // 2)}
        archive = self.make_zip(files, "deep.zip", zipfile.ZIP_STORED)
        exe = self.pack(archive, title=TITLE, folder=winpath(dest))
        session = self.run_exe(exe)
        dialog = session.wait_window(TITLE)
        dialog.click(IDOK)
        # Stop once a tenth of the files is out, so the bar is partly filled.
        names = sorted(files)
        deadline = time.monotonic() + 60 * SLOWER
        while True:
            main = next(w for w in session.dump() if w.caption == TITLE)
            name = main.text(FILE_NAME).replace("\\", "/")
            if name in files and names.index(name) >= len(names) // 10:
                break
            self.assertLess(time.monotonic(), deadline, "no progress:\n" + describe_windows(
                [w.raw for w in session.dump()]))
        session.click(IDCANCEL, dialog)
        question = session.wait_window(MESSAGES[2])
        main = next(w for w in session.dump() if w.caption == TITLE)
        session.move(question, main.rect[0], main.rect[3] + 20)
        bar = main.control(PROGRESS).rect
        label = main.control(FILE_NAME)
        self.assertIn(label.text.replace("\\", "/"), files, main.describe())
        picture = session.screenshot(main, self.tmp / "progress.png")
        # Along the bar's middle row: blue from the left edge, white to the
        # right, the percentage drawn across the boundary in both colours.
        middle = (bar[1] + bar[3]) // 2
        row = [picture.rgb(x, bar[1] + 3) for x in range(bar[0] + 2, bar[2] - 2)]
        blue = sum(1 for p in row if p == BAR_BLUE)
        white = sum(1 for p in row if p == WHITE)
        self.assertGreater(blue, 0, "part of the bar is filled")
        self.assertGreater(white, 0, "the run is not over")
        self.assertEqual(blue + white, len(row), "above the digits only the two colours")
        # Equal stored files: the filled share is the share of files done.
        done = names.index(label.text.replace("\\", "/")) / len(names)
        self.assertAlmostEqual(blue / len(row), done, delta=0.05)
        centre = [picture.rgb(x, middle) for x in range(bar[0] + 2, bar[2] - 2)]
        self.assertTrue(any(p not in (BAR_BLUE, WHITE) or p != row[i] for i, p in enumerate(centre)),
                        "the percentage is drawn in the middle")
        # The label holds the whole path; its picture ends in the file name.
        session.screenshot(main, self.tmp / "label.png", margin=0)
        question.click(IDYES)
        self.assertEqual(session.exit_code(60), EXIT_CANCELLED)

    def test_folder_chosen_in_the_browser(self):
        # The browser opens on the folder in the box and OK puts its
        # selection back.  A folder of the system drive: Wine's browser
        # finds no folder of its Z: drive in the tree.
        session, dialog = self.open_dialog()
        session.set_text(FOLDER_EDIT, "C:\\windows\\temp\\")
        dialog.click(BROWSE_BUTTON)
        browser = session.wait_window(MESSAGES[43])
        browser.click(IDOK)
        session.wait_gone(browser)
        dialog = session.wait_window(TITLE)
        self.assertEqual(dialog.text(FOLDER_EDIT).lower(), "c:\\windows\\temp", dialog.describe())
        self.close_main_dialog(session, dialog)
