"""The folder the header's target is relative to: the temporary files'
folder, the Windows and system folders, a registry value with environment
references, and where each falls back to the current directory.  The
Windows folders are only looked at in the main dialog: nothing is written
into the prefix.

A base folder may have a name that the ANSI code page (1252 in the test
prefix) cannot hold, as a user profile often has: it must be that folder,
never the look-alike a best-fit conversion makes of it, nor question marks.
"""

from harness import (BROWSE_BUTTON, EXIT_CANCELLED, FOLDER_EDIT, IDCANCEL, IDOK, IDYES, MESSAGES, NAME_LABEL,
                     TEXT_LABEL, E2ECase, winpath, EXAMPLES)

TITLE = "E2E Base"
PROFILES = "registry:HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\ProfileList:ProfilesDirectory"
LUKASZ = "\u0141ukasz"                         # Łukasz: code page 1252 takes it for Lukasz
CYRILLIC = "\u041f\u0430\u043f\u043a\u0430"   # Папка: question marks in code page 1252
NAMES_KEY = "HKCU\\Software\\SfxE2E\\Names"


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

    def home(self, name):
        """A folder named `name` beside Lukasz, where a best-fit conversion
        would put the files; `SFX_E2E_HOME`, TEMP and TMP name it."""
        root = self.make_files("home-%d" % len(list(self.tmp.iterdir())), {"Lukasz/keep.txt": "the look-alike"})
        (root / name).mkdir()
        env = {"SFX_E2E_HOME": winpath(root / name), "TEMP": winpath(root / name), "TMP": winpath(root / name)}
        return root, root / name, env

    def set_registry(self, value):
        session = self.session().start('reg add "%s" /v Home /d "%s" /f' % (NAMES_KEY, value))
        self.assertEqual(session.exit_code(windows=False), 0)

    def test_a_folder_outside_the_code_page_is_itself(self):
        ways = (
            ("env", {"base": "env:SFX_E2E_HOME", "folder": "app"}, ""),
            ("registry", {"base": "registry:" + NAMES_KEY + ":Home", "folder": "app"}, ""),
            ("temp", {"base": "temp", "folder": "app"}, ""),
            ("/d with a variable", {"folder": "elsewhere"}, "/d %SFX_E2E_HOME%\\app"),
            ("/d as written", {"folder": "elsewhere"}, '/d "{home}\\app"'),
        )
        for name in (LUKASZ, CYRILLIC):
            for index, (way, options, args) in enumerate(ways):
                with self.subTest(name=name, way=way):
                    root, home, env = self.home(name)
                    if way == "registry":
                        self.set_registry(winpath(home))
                    exe = self.pack_hello("%d.exe" % index, title=TITLE, no_dialog=True, create_folder=True,
                                          **options)
                    session = self.run_exe(exe, ("/q " + args.format(home=winpath(home))).strip(), cwd=root,
                                           env=env)
                    self.assertEqual(session.exit_code(windows=False), 0)
                    self.assert_same_tree(EXAMPLES / "hello", home / "app")
                    self.assertEqual([p.name for p in (root / "Lukasz").iterdir()], ["keep.txt"])

    def test_main_dialog_shows_and_takes_such_a_folder(self):
        # The folder box shows the folder whole, the browser opens on it
        # (Wine's browser selects no folder it is given, so its answer is
        # left alone), a typed one counts as typed, and the summary names the
        # folder the files went to.
        root, home, env = self.home(CYRILLIC)
        typed = root / LUKASZ / "typed"
        exe = self.pack_hello(title=TITLE, base="env:SFX_E2E_HOME", folder="app", summary=True)
        session = self.run_exe(exe, cwd=root, env=env)
        dialog = session.wait_window(TITLE)
        self.assertEqual(dialog.text(FOLDER_EDIT), winpath(home / "app"), dialog.describe())
        session.screenshot(dialog, self.tmp / "main-dialog.png")
        dialog.click(BROWSE_BUTTON)
        browser = session.wait_window(MESSAGES[43])
        browser.click(IDCANCEL)
        session.wait_gone(browser)
        dialog = session.wait_window(TITLE)
        self.assertEqual(dialog.text(FOLDER_EDIT), winpath(home / "app"), dialog.describe())

        session.set_text(FOLDER_EDIT, winpath(typed))
        dialog.click(IDOK)
        session.answer("Question", IDYES)        # the typed folder is made on a Yes
        summary = session.wait_window(TITLE, skip=[dialog])
        self.assertTrue(summary.message.endswith(MESSAGES[69] + winpath(typed)), summary.describe())
        summary.click(IDOK)
        self.assertEqual(session.exit_code(), 0)
        self.assert_same_tree(EXAMPLES / "hello", typed)
        self.assertEqual([p.name for p in (root / "Lukasz").iterdir()], ["keep.txt"])

    def test_a_report_names_such_a_folder(self):
        # A file by the folder's name: the report names the folder whole.
        root, home, env = self.home(CYRILLIC)
        (home / "app").write_text("a file, not a folder")
        exe = self.pack_hello(title=TITLE, base="env:SFX_E2E_HOME", folder="app", no_dialog=True)
        session = self.run_exe(exe, cwd=root, env=env)
        report = session.wait_window(TITLE + " - Error")
        self.assertEqual(report.text(NAME_LABEL), winpath(home / "app"), report.describe())
        self.assertEqual(report.text(TEXT_LABEL), MESSAGES[35], report.describe())
        report.click(IDCANCEL)
        self.assertEqual(session.exit_code(), EXIT_CANCELLED)

    def test_temporary_folder_and_command_below_such_a_folder(self):
        # The SFX folder is made in the temporary folder, the command runs
        # from it, and it goes again at the end.
        root, home, env = self.home(CYRILLIC)
        marker = self.tmp / "marker.txt"
        archive = self.make_zip({"run.bat": "@echo off\r\ncopy data.txt \"%s\" > nul\r\n" % winpath(marker),
                                 "data.txt": "payload"})
        exe = self.pack(archive, title=TITLE, base="temp", no_dialog=True, temp_folder=True, delete_temp=True,
                        command="run.bat")
        session = self.run_exe(exe, cwd=root, env=env)
        self.assertEqual(session.exit_code(), 0)
        self.assertEqual(marker.read_text(), "payload", "the command ran")
        self.assertEqual(list(home.iterdir()), [], "the temporary folder is gone")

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
