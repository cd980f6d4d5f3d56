"""The folder the header's target is relative to: the temporary files'
folder, the Windows and system folders, a registry value with environment
references, and where each falls back to the current directory.  The
Windows folders are only looked at in the main dialog: nothing is written
into the prefix."""

from harness import FOLDER_EDIT, IDYES, MESSAGES, E2ECase, winpath, EXAMPLES

TITLE = "E2E Base"
PROFILES = "registry:HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList:ProfilesDirectory"


class BaseCases(E2ECase):

    def dialog_folder(self, base, env=None, **options):
        """The folder the main dialog offers for this base; closes it."""
        exe = self.pack_hello(title=TITLE, base=base, folder="hello", **options)
        session = self.run_exe(exe, env=env)
        dialog = session.wait_window(TITLE)
        self.assert_main_dialog(dialog, TITLE)
        folder = dialog.text(FOLDER_EDIT)
        self.close_main_dialog(session, dialog)
        return folder

    def quiet_run(self, exe, cwd=None, env=None):
        """A quiet run: the question before the missing folder "hello" is
        made (answered Yes) is the only window, and the run succeeds."""
        session = self.run_exe(exe, cwd=cwd, env=env)
        question = session.wait_window()
        self.assertEqual(question.message, MESSAGES[37], question.describe())
        question.click(IDYES)
        session.wait_gone(question)
        self.assertEqual(session.exit_code(windows=False), 0)

    def test_temporary_files_folder(self):
        temp = self.make_files("temp", {})
        exe = self.pack_hello(title=TITLE, base="temp", folder="hello", no_dialog=True)
        self.quiet_run(exe, env={"TMP": winpath(temp), "TEMP": winpath(temp)})
        self.assert_same_tree(EXAMPLES / "hello", temp / "hello")
        # A temporary folder that does not exist is not the user's fault:
        # the current directory serves, and the run stays quiet.
        work = self.make_files("work", {})
        missing = winpath(self.tmp / "missing")
        self.quiet_run(exe, cwd=work, env={"TMP": missing, "TEMP": missing})
        self.assert_same_tree(EXAMPLES / "hello", work / "hello")

    def test_windows_and_system_folders(self):
        self.assertEqual(self.dialog_folder("windows").lower(), "c:\\windows\\hello")
        self.assertEqual(self.dialog_folder("system").lower(), "c:\\windows\\system32\\hello")

    def test_registry_value_with_environment_references(self):
        # Wine keeps this value as %SystemDrive%\users, expanded on reading.
        self.assertEqual(self.dialog_folder(PROFILES).lower(), "c:\\users\\hello")
        # A key or value that is not there: the current directory, without
        # safe mode, so a quiet run stays quiet.
        for base in ("registry:HKCU\\Software\\SfxE2E\\Missing:Dir", PROFILES.replace(":Profiles", ":NoSuch")):
            with self.subTest(base=base):
                exe = self.pack_hello("reg.exe", title=TITLE, base=base, folder="hello", no_dialog=True)
                work = self.make_files("work-%d" % len(base), {})
                self.quiet_run(exe, cwd=work)
                self.assert_same_tree(EXAMPLES / "hello", work / "hello")
