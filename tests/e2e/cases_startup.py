"""Start-up: the command line the stub was started with, and the ways out
of the main dialog before anything is extracted.

The stub takes its own file name from the first command-line token and
accepts one option, -s (safe mode); anything else earns the usage text.
"""

from harness import (BROWSE_BUTTON, DEFAULT_TITLE, ES_READONLY, FOLDER_EDIT, IDCANCEL, IDOK,
                     MESSAGES, E2ECase, winpath)

TITLE = "Hello Setup"


class StartupCases(E2ECase):

    def assert_goes_on(self, session):
        """The run went on to the main dialog; Close ends it with 1."""
        dialog = session.wait_window()
        self.assert_main_dialog(dialog, TITLE)
        self.close_main_dialog(session, dialog)
        return dialog

    def test_usage_text_for_other_options(self):
        # The option is judged before the archive is opened: the caption is
        # the default title, not the archive's, and a stub without any
        # appended data answers the same.
        packed = self.pack_hello(title=TITLE)
        bare = self.stub_copy()
        for exe, args in ((packed, "/s"), (packed, "-S"), (packed, "-"), (packed, "x"),
                          (bare, "/s")):
            with self.subTest(exe=exe.name, args=args):
                session = self.run_exe(exe, args)
                box = session.wait_window()
                self.assert_message_box(box, MESSAGES[61], DEFAULT_TITLE, "information")
                box.click(IDOK)
                self.assertEqual(session.exit_code(), 1)

    def test_minus_s_gives_safe_mode(self):
        # Without the option this archive would extract without a dialog
        # into a folder the user may not change; safe mode shows the main
        # dialog all the same, with the folder editable, also when more
        # characters follow the option.
        exe = self.pack_hello(title=TITLE, no_dialog=True, fixed_folder=True)
        for args in ("-s", "-sx", "-s extra"):
            with self.subTest(args=args):
                dialog = self.assert_goes_on(self.run_exe(exe, args))
                self.assertTrue(dialog.control(BROWSE_BUTTON).visible, dialog.describe())
                self.assertFalse(dialog.control(FOLDER_EDIT).style & ES_READONLY, dialog.describe())

    def test_own_name_without_extension_and_trailing_blanks(self):
        # "setup" opens setup.exe; blanks after the name are no option.
        exe = self.pack_hello(title=TITLE)
        session = self.session().start('"%s"   ' % winpath(exe.with_suffix("")), cwd=self.tmp,
                                       app=exe)
        self.assert_goes_on(session)

    def test_own_name_is_the_file_opened(self):
        # The archive is read from the file the command line names, whatever
        # program was actually started.
        exe = self.pack_hello(title=TITLE)
        text = self.make_files("other", {"text.exe": "plain text, no executable"}) / "text.exe"
        mz_only = self.make_files("other", {"mz.exe": b"MZ" + bytes(200)}) / "mz.exe"
        cases = (
            (self.tmp / "missing.exe", 3, True),
            (text, 8, False),
            (mz_only, 9, False),
        )
        for own_name, row, system_text in cases:
            with self.subTest(own_name=own_name.name):
                session = self.run_exe(exe, own_name=own_name)
                self.assert_error_exit(session, row, system_text)

    def test_closing_the_main_dialog_before_extraction(self):
        # Close, Escape and the close box all end the run with 1, and
        # nothing is extracted.
        exe = self.pack_hello(title=TITLE, folder="out")
        ways = (
            ("Close", lambda session, dialog: dialog.click(IDCANCEL)),
            ("Escape", lambda session, dialog: session.key("escape", dialog)),
            ("close box", lambda session, dialog: session.close_box(dialog)),
        )
        for name, close in ways:
            with self.subTest(name):
                session = self.run_exe(exe)
                dialog = session.wait_window()
                self.assert_main_dialog(dialog, TITLE)
                close(session, dialog)
                self.assertEqual(session.exit_code(), 1)
                self.assertFalse((self.tmp / "out").exists())
