"""The start of an extraction: the target's drive and folder, the question
before a missing folder is made, the temporary folder, and the start from
the main dialog, where a refused folder returns the user to the dialog."""

from harness import (EXAMPLES, EXIT_CANCELLED, EXIT_WRITE_FAILED, FOLDER_EDIT, IDCANCEL, IDNO, IDOK, IDYES, MESSAGES,
                     E2ECase, winpath)

TITLE = "E2E Start"


class StartCases(E2ECase):

    def quiet(self, folder, **options):
        exe = self.pack_hello(title=TITLE, no_dialog=True, folder=folder, **options)
        return self.run_exe(exe)

    def test_missing_target_folder_is_made_only_when_the_user_agrees(self):
        dest = self.tmp / "a" / "b" / "dest"
        for answer, code in ((IDNO, EXIT_CANCELLED), (IDYES, 0)):
            session = self.quiet(winpath(dest))
            box = session.wait_window()
            self.assert_message_box(box, MESSAGES[37], TITLE, "question", {IDYES: "&Yes", IDNO: "&No"})
            box.click(answer)
            session.wait_gone(box)
            self.assertEqual(session.exit_code(windows=False), code)
            self.assertEqual(dest.is_dir(), answer == IDYES)
        self.assert_same_tree(EXAMPLES / "hello", dest)

    def test_unknown_drive(self):
        # The folder cannot be made there: exit code 4, as for any folder
        # that cannot be made.
        session = self.quiet("Q:\\nowhere")
        box = session.wait_window()
        self.assert_message_box(box, MESSAGES[51], TITLE, "warning")
        box.click(IDOK)
        self.assertEqual(session.exit_code(), EXIT_WRITE_FAILED)

    def test_temporary_folder_inside_the_target(self):
        dest = self.make_files("dest", {"keep.txt": "already here"})
        session = self.quiet(winpath(dest), temp_folder=True)
        self.assertEqual(session.exit_code(windows=False), 0)
        made = [p for p in dest.iterdir() if p.name != "keep.txt"]
        self.assertEqual(len(made), 1, made)
        # Windows names it in upper case, Wine in lower case.
        self.assertRegex(made[0].name, r"(?i)^SFX[0-9A-F]{1,4}\.TMP$")
        self.assert_same_tree(EXAMPLES / "hello", made[0])

        # Marked for deletion, it is gone at the end, and only it.
        session = self.quiet(winpath(dest), temp_folder=True, delete_temp=True)
        self.assertEqual(session.exit_code(windows=False), 0)
        self.assertEqual(sorted(p.name for p in dest.iterdir()), sorted(["keep.txt", made[0].name]))

    def test_start_from_the_main_dialog(self):
        dest = self.tmp / "typed"
        exe = self.pack_hello(title=TITLE, folder=winpath(self.tmp / "header-folder"))
        session = self.run_exe(exe)
        dialog = session.wait_window(TITLE)
        self.assertEqual(dialog.text(FOLDER_EDIT), winpath(self.tmp / "header-folder"))
        # The typed folder counts; declining to make it returns to the dialog.
        session.set_text(FOLDER_EDIT, winpath(dest))
        dialog.click(IDOK)
        question = session.answer("Question", IDNO)
        self.assertEqual(question.message, MESSAGES[37])
        dialog = session.wait_window(TITLE)
        self.assertTrue(dialog.control(IDOK).enabled, dialog.describe())
        self.assertFalse(dest.exists())
        # The second start asks again, and this time the files arrive.
        dialog.click(IDOK)
        session.answer("Question", IDYES)
        self.assertEqual(session.exit_code(), 0)
        self.assert_same_tree(EXAMPLES / "hello", dest)
        self.assertFalse((self.tmp / "header-folder").exists())

    def test_a_repeated_start_while_the_worker_runs_does_nothing(self):
        # Two starts queued back to back: the second arrives while the first
        # run's worker goes on and must not start another run beside it.
        source = self.make_files("source", {"f%03d.txt" % i: "x" * i for i in range(300)})
        dest = self.tmp / "dest"
        dest.mkdir()
        exe = self.pack(source, title=TITLE, folder=winpath(dest), temp_folder=True)
        session = self.run_exe(exe)
        session.wait_window(TITLE)
        session.command(IDOK)
        session.command(IDOK)
        self.assertEqual(session.exit_code(), 0)
        made = list(dest.iterdir())
        self.assertEqual(len(made), 1, made)
        self.assert_same_tree(source, made[0])
    def test_typed_folder_too_long(self):
        # The typed folder, joined to the current directory, does not fit a
        # path: message 19 under the caption "Error", and the dialog stays.
        exe = self.pack_hello(title=TITLE, folder=winpath(self.tmp / "dest"))
        session = self.run_exe(exe)
        dialog = session.wait_window(TITLE)
        session.set_text(FOLDER_EDIT, "x" * 250)
        dialog.click(IDOK)
        box = session.wait_window(MESSAGES[1])
        self.assert_message_box(box, MESSAGES[19], MESSAGES[1], "warning")
        box.click(IDOK)
        session.wait_gone(box)
        dialog = session.wait_window(TITLE)
        self.assertTrue(dialog.control(IDOK).enabled, dialog.describe())
        self.close_main_dialog(session, dialog)

    def test_no_room_for_the_temporary_folder_name(self):
        # A target folder so deep that no temporary name fits below it: the
        # stub refuses the name before asking the system (message 13, with the
        # system's text and, in quiet mode, the note about -s), and leaves no
        # file behind (Wine would make one too long to delete).
        deep = self.tmp
        while len(winpath(deep)) < 252:
            deep = deep / ("d" * min(60, 252 - len(winpath(deep)) - 1))
        deep.mkdir(parents=True)
        session = self.quiet(winpath(deep), temp_folder=True)
        box = session.wait_window()
        self.assertTrue(box.message.startswith(MESSAGES[13]), box.describe())
        self.assertTrue(box.message.endswith(MESSAGES[50]), box.describe())
        self.assert_message_box(box, box.message, TITLE + " - Error", "warning")
        box.click(IDOK)
        self.assertEqual(session.exit_code(), EXIT_WRITE_FAILED)
        self.assertEqual(list(deep.iterdir()), [])
