"""Start-up: the command line the stub was started with, and the ways out
of the main dialog before anything is extracted.

The stub opens its own running image, whatever the command line names
first; after the program's name come the switches (cases_deploy.py), of
which -s (safe mode) is the oldest, and anything else earns the usage text.
"""

from harness import (BROWSE_BUTTON, DEFAULT_TITLE, ES_READONLY, EXIT_CANCELLED, EXIT_FAILED, FOLDER_EDIT,
                     IDCANCEL, IDOK, E2ECase, winpath)
from messages import USAGE

TITLE = "Hello Setup"


class StartupCases(E2ECase):

    def assert_goes_on(self, session):
        """The run went on to the main dialog; Close ends it as cancelled."""
        dialog = session.wait_window()
        self.assert_main_dialog(dialog, TITLE)
        self.close_main_dialog(session, dialog)
        return dialog

    def test_usage_text_for_other_options(self):
        # The switches are judged before the archive is opened: the caption
        # is the default title, not the archive's, and a stub without any
        # appended data answers the same.
        packed = self.pack_hello(title=TITLE)
        bare = self.stub_copy()
        for exe, args in ((packed, "/bogus"), (packed, "-"), (packed, "x"), (packed, "--s"),
                          (bare, "/bogus")):
            with self.subTest(exe=exe.name, args=args):
                session = self.run_exe(exe, args)
                box = session.wait_window()
                self.assert_message_box(box, USAGE, DEFAULT_TITLE, "information")
                box.click(IDOK)
                self.assertEqual(session.exit_code(), EXIT_FAILED)

    def test_minus_s_gives_safe_mode(self):
        # Without the option this archive would extract without a dialog
        # into a folder the user may not change; safe mode shows the main
        # dialog all the same, with the folder editable, also when more
        # characters follow the option (-s reads nothing after it, not even
        # /q), and so do /s and -S.
        exe = self.pack_hello(title=TITLE, no_dialog=True, fixed_folder=True)
        for args in ("-s", "-sx", "-s extra", "-s /q", "/s", "-S"):
            with self.subTest(args=args):
                dialog = self.assert_goes_on(self.run_exe(exe, args))
                self.assertTrue(dialog.control(BROWSE_BUTTON).visible, dialog.describe())
                self.assertFalse(dialog.control(FOLDER_EDIT).style & ES_READONLY, dialog.describe())

    def test_own_name_without_extension_and_trailing_blanks(self):
        # The program's name without its .exe, and blanks after it, are
        # no option.
        exe = self.pack_hello(title=TITLE)
        session = self.session().start('"%s"   ' % winpath(exe.with_suffix("")), cwd=self.tmp,
                                       app=exe)
        self.assert_goes_on(session)

    def test_the_running_image_is_the_archive_opened(self):
        # Whatever name the command line puts first (another distributable,
        # a missing file, a text, a bare MZ header, or a relative name that
        # the current folder resolves to another distributable), the archive
        # extracted is the one in the program that was started.
        ours = self.make_files("ours", {"ours.txt": "from the program started"})
        theirs = self.make_files("theirs", {"theirs.txt": "from the file named"})
        elsewhere = self.tmp / "elsewhere"
        elsewhere.mkdir()
        other = self.pack(theirs, "other.exe", no_dialog=True, folder=winpath(self.tmp / "theirs out"))
        self.pack(theirs, "elsewhere/setup.exe", no_dialog=True, folder=winpath(self.tmp / "theirs out"))
        text = self.make_files("named", {"text.exe": "plain text, no executable"}) / "text.exe"
        mz_only = self.make_files("named", {"mz.exe": b"MZ" + bytes(200)}) / "mz.exe"
        cases = (
            ("another distributable", '"%s"' % winpath(other), self.tmp),
            ("missing file", '"%s"' % winpath(self.tmp / "missing.exe"), self.tmp),
            ("text", '"%s"' % winpath(text), self.tmp),
            ("MZ header only", '"%s" -s' % winpath(mz_only), self.tmp),
            ("relative name", "setup.exe", elsewhere),
        )
        for name, command_line, cwd in cases:
            with self.subTest(name):
                # Below the folder it runs in, the header's base: in the
                # release suite's guest the shared folder's mount point reads
                # as a link, refused on the header's own folder path.
                dest = cwd / name / "out"
                dest.mkdir(parents=True)
                (self.tmp / name).mkdir(exist_ok=True)
                exe = self.pack(ours, "%s/setup.exe" % name, title=TITLE, no_dialog=True, folder=winpath(dest))
                session = self.session().start(command_line, cwd=cwd, app=exe)
                if command_line.endswith("-s"):
                    self.assert_goes_on(session)     # safe mode all the same
                    continue
                self.assertEqual(session.exit_code(windows=False), 0)
                self.assertEqual([p.name for p in dest.iterdir()], ["ours.txt"])
                self.assertFalse((self.tmp / "theirs out").exists())

    def test_unquoted_path_with_blanks(self):
        # A launcher may pass the program's path unquoted, blanks and all,
        # and Windows starts it (Wine quotes such a path itself when it
        # searches for the program, so the case names the program apart):
        # the program's name is followed to the image's own file name, and
        # no part of it is taken for an option.
        dest = self.tmp / "out"
        dest.mkdir()
        (self.tmp / "with blank" / "and more").mkdir(parents=True)
        exe = self.pack_hello("with blank/and more/setup.exe", title=TITLE, no_dialog=True, fixed_folder=True,
                              folder=winpath(dest))
        for args in ("", "-s"):
            with self.subTest(args=args):
                command_line = (winpath(exe) + " " + args).strip()
                session = self.session().start(command_line, cwd=self.tmp, app=exe)
                if args:
                    dialog = self.assert_goes_on(session)
                    self.assertTrue(dialog.control(BROWSE_BUTTON).visible, dialog.describe())
                else:
                    self.assertEqual(session.exit_code(windows=False), 0)
                    self.assertTrue(any(dest.iterdir()))

    def test_closing_the_main_dialog_before_extraction(self):
        # Close, Escape and the close box all end the run as cancelled, and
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
                self.assertEqual(session.exit_code(), EXIT_CANCELLED)
                self.assertFalse((self.tmp / "out").exists())
