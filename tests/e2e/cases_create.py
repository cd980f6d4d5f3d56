"""Names already taken on disk: the error dialog's Retry, and the target
folder's own report, where only Retry and Cancel are offered."""

import shutil

from harness import EXIT_CANCELLED, IDCANCEL, IDYES, MESSAGES, E2ECase, winpath
from harness import NAME_LABEL, RETRY, SKIP, SKIP_ALL, TEXT_LABEL

TITLE = "E2E Create"
ERROR_CAPTION = TITLE + " - Error"


class CreateCases(E2ECase):

    def assert_buttons(self, dialog, enabled, default):
        for button in (RETRY, SKIP, SKIP_ALL, IDCANCEL):
            self.assertEqual(dialog.control(button).enabled, button in enabled, dialog.describe())
        self.assertEqual(dialog.default_id, default, dialog.describe())

    def test_retry_after_the_folder_in_the_way_has_gone(self):
        dest = self.make_files("dest", {"taken/inside.txt": "a folder where a file goes"})
        archive = self.make_zip({"taken": "the file", "after.txt": "later entry"})
        exe = self.pack(archive, title=TITLE, no_dialog=True, folder=winpath(dest))
        session = self.run_exe(exe)
        dialog = session.wait_window(ERROR_CAPTION)
        self.assertEqual(dialog.text(NAME_LABEL), winpath(dest / "taken"), dialog.describe())
        self.assertEqual(dialog.text(TEXT_LABEL), MESSAGES[36], dialog.describe())
        self.assert_buttons(dialog, (RETRY, SKIP, SKIP_ALL, IDCANCEL), RETRY)
        # The user clears the way; Retry creates the file after all.
        shutil.rmtree(dest / "taken")
        dialog.click(RETRY)
        self.assertEqual(session.exit_code(), 0)
        self.assertEqual((dest / "taken").read_text(), "the file")
        self.assertEqual((dest / "after.txt").read_text(), "later entry")

    def test_target_folder_taken_by_a_file(self):
        # A file by the folder's name is reported at once, not asked about as
        # a missing folder; Retry after it has gone asks the usual question.
        for answer in (IDCANCEL, RETRY):
            with self.subTest(answer=answer):
                dest = self.tmp / ("dest%d" % answer)
                dest.write_text("a file where the target folder goes")
                exe = self.pack_hello(title=TITLE, no_dialog=True, folder=winpath(dest))
                session = self.run_exe(exe)
                dialog = session.wait_window(ERROR_CAPTION)
                self.assertEqual(dialog.text(NAME_LABEL), winpath(dest), dialog.describe())
                self.assertEqual(dialog.text(TEXT_LABEL), MESSAGES[35], dialog.describe())
                self.assert_buttons(dialog, (RETRY, IDCANCEL), RETRY)
                if answer == RETRY:
                    dest.unlink()
                    dialog.click(RETRY)
                    session.answer(TITLE, IDYES)            # "Target directory doesn't exist, ..."
                    self.assertEqual(session.exit_code(), 0)
                    self.assertTrue(dest.is_dir())
                else:
                    dialog.click(IDCANCEL)
                    self.assertEqual(session.exit_code(), EXIT_CANCELLED)
                    self.assertTrue(dest.is_file())
