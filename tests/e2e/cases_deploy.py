"""Deploying a distributable: the switches an administrator gives it (/?,
/q, /d, /x, /o, /n, /log, /wait), the quiet run that shows no window
whatever the distributable was packed with, and the exit codes that tell
success from cancel from damage, with the command's own passed through.
"""

import os
import zipfile

from harness import (EXAMPLES, FOLDER_EDIT, IDOK, IDYES, MESSAGES, SKIP, E2ECase, compare_trees, winpath)
from messages import USAGE
from zipcraft import ZipPatch, zip_entries

TITLE = "E2E Deploy"
TEXT = b"Some text that deflates well, repeated. " * 2000
# Exit codes.
OK, FAILED, CANCELLED, DAMAGED, WRITE_FAILED, BAD_COMMAND_LINE, NOT_STARTED = range(7)


class DeployCases(E2ECase):

    def pack_full(self, source=None, name="setup.exe", **options):
        """A distributable with every window a user could meet: the main
        dialog, an agreement and a summary."""
        return self.pack(source or EXAMPLES / "hello", name, title=TITLE, prompt="agree", prompt_caption="Licence",
                         prompt_text="Read this first.", summary=True, **options)

    def read_log(self, path):
        """The log's lines, which must be UTF-8 text."""
        return path.read_bytes().decode("utf-8").splitlines()

    def test_quiet_run_shows_no_window_and_extracts_the_tree(self):
        # The folder does not exist yet: made unasked.  The log tells the
        # run from its start to its exit code.
        dest = self.tmp / "new" / "dest"
        log = self.tmp / "run.log"
        exe = self.pack_full(folder=winpath(dest))
        session = self.run_exe(exe, '/q /log "%s"' % winpath(log))
        self.assertEqual(session.exit_code(windows=False), OK)
        self.assert_same_tree(EXAMPLES / "hello", dest)
        lines = self.read_log(log)
        self.assertIn(" start: ", lines[0])
        self.assertIn(exe.name, lines[0])
        self.assertIn("title: " + TITLE, lines)
        self.assertIn("prompt: taken as accepted (/q)", lines)
        self.assertIn("target: " + winpath(dest), lines)
        self.assertIn("extracted: readme.txt", lines)
        self.assertTrue(lines[-1].endswith(" end: exit code 0"), lines)

    def test_quiet_damaged_entry_is_skipped_and_counted(self):
        # A quiet run skips the entry and ends with its failure, and starts
        # no command after it: an installer with one of its files missing
        # may half-install, and /wait would hide the failure behind the
        # command's code.  A Skip the user chose is their answer: the
        # command runs.
        script = b"@echo off\r\necho ran> ran.txt\r\nexit /b 3010\r\n"
        archive = zip_entries(self.tmp / "input.zip", [
            ("first.txt", TEXT), ("broken.txt", TEXT), ("last.txt", TEXT[:1000]), ("install.bat", script)],
            zipfile.ZIP_DEFLATED)
        patch = ZipPatch(archive)
        patch.break_deflate_block("broken.txt")
        patch.save(archive)
        for index, (args, code) in enumerate((("/quiet", DAMAGED), ("/q /wait", DAMAGED), ("/wait", 3010))):
            with self.subTest(args=args):
                dest = self.tmp / ("dest%d" % index)
                log = self.tmp / ("run%d.log" % index)
                exe = self.pack(archive, "setup%d.exe" % index, title=TITLE, no_dialog=True, create_folder=True,
                                folder=winpath(dest), command="install.bat", no_check=True)
                session = self.run_exe(exe, "%s /log=%s" % (args, winpath(log)))
                quiet = code == DAMAGED
                if not quiet:
                    session.answer(TITLE + " - Error", SKIP)
                self.assertEqual(session.exit_code(windows=not quiet), code)
                self.assertEqual(sorted(p.name for p in dest.iterdir()),
                                 ["first.txt", "install.bat", "last.txt"] + ([] if quiet else ["ran.txt"]))
                lines = self.read_log(log)
                self.assertIn("failed: broken.txt: %s (skipped)" % MESSAGES[18], lines)
                self.assertIn("summary: 3 files extracted, 1 skipped, 81,%03d bytes" % len(script), lines)
                self.assertEqual("command: not run (the extraction was incomplete)" in lines, quiet, lines)
                self.assertTrue(lines[-1].endswith(" end: exit code %d" % code), lines)

    def test_existing_read_only_file_and_the_overwrite_switches(self):
        # A quiet run without a switch keeps every existing file; /o
        # replaces an ordinary one but keeps a read-only one; /o:all
        # replaces both.
        archive = zip_entries(self.tmp / "input.zip", [("plain.txt", "new plain"), ("locked.txt", "new locked")])
        cases = (("", "old", "old"), ("/n", "old", "old"), ("/o", "new", "old"), ("/o:all", "new", "new"))
        for switch, plain, locked in cases:
            with self.subTest(switch=switch):
                dest = self.make_files("dest" + switch.replace("/", "_").replace(":", "_"),
                                       {"plain.txt": "old plain", "locked.txt": "old locked"})
                (dest / "locked.txt").chmod(0o444)
                exe = self.pack_full(archive, "setup%d.exe" % len(switch), folder=winpath(dest))
                session = self.run_exe(exe, ("/q " + switch).strip())
                self.assertEqual(session.exit_code(windows=False), OK)
                self.assertEqual((dest / "plain.txt").read_text(), plain + " plain")
                self.assertEqual((dest / "locked.txt").read_text(), locked + " locked")

    def test_header_overwrite_flag_decides_a_quiet_run_without_a_switch(self):
        archive = zip_entries(self.tmp / "input.zip", [("locked.txt", "new locked")])
        dest = self.make_files("dest", {"locked.txt": "old locked"})
        (dest / "locked.txt").chmod(0o444)
        exe = self.pack_full(archive, folder=winpath(dest), overwrite_all=True)
        self.assertEqual(self.run_exe(exe, "/q").exit_code(windows=False), OK)
        self.assertEqual((dest / "locked.txt").read_text(), "new locked")

    def test_folder_switch_overrides_the_header(self):
        # A fixed folder in the header, and three ways to name another:
        # absolute, relative to the current folder, through a variable.
        header_folder = self.tmp / "header"
        exe = self.pack_full(folder=winpath(header_folder), fixed_folder=True)
        (self.tmp / "work").mkdir()
        cases = (
            ('/d "%s"' % winpath(self.tmp / "abs olute"), self.tmp / "abs olute"),
            ("/dir=relative\\below", self.tmp / "work" / "relative" / "below"),
            ("-D:%SFX_E2E_PLACE%\\x", self.tmp / "place" / "x"),
        )
        for args, dest in cases:
            with self.subTest(args=args):
                session = self.run_exe(exe, "/q " + args, cwd=self.tmp / "work",
                                       env={"SFX_E2E_PLACE": winpath(self.tmp / "place")})
                self.assertEqual(session.exit_code(windows=False), OK)
                self.assertEqual(compare_trees(EXAMPLES / "hello", dest), [])
        self.assertFalse(header_folder.exists())

    def test_folder_switch_on_no_share_or_a_device_is_refused(self):
        # Never taken for the current drive's root or a device: a bad
        # command line, and nothing is written.
        exe = self.pack_full(folder="header")
        work = self.make_files("work", {})
        cases = ("\\\\%SFX_E2E_EMPTY%\\share", "\\\\server", "\\\\.\\PhysicalDrive0", "\\\\?\\" + winpath(work))
        for folder in cases:
            with self.subTest(folder=folder):
                session = self.run_exe(exe, '/q /d "%s"' % folder, cwd=work, env={"SFX_E2E_EMPTY": ""})
                self.assertEqual(session.exit_code(windows=False), BAD_COMMAND_LINE)
        self.assertEqual(list(work.iterdir()), [])
        self.assertFalse((self.tmp / "header").exists())

    def test_folder_switch_loses_trailing_blanks_and_dots(self):
        # As the system drops them from a folder it makes: the files go into
        # the folder it made, not past it.
        exe = self.pack_full(folder="header")
        for given, made in (("out ", "out"), ("a. \\b..", "a/b")):
            with self.subTest(given=given):
                session = self.run_exe(exe, '/q /d "%s\\%s"' % (winpath(self.tmp), given))
                self.assertEqual(session.exit_code(windows=False), OK)
                self.assert_same_tree(EXAMPLES / "hello", self.tmp / made)

    def test_folder_switch_fills_the_main_dialog(self):
        # The log is kept in a run with windows too.
        dest = self.tmp / "chosen"
        log = self.tmp / "run.log"
        exe = self.pack(EXAMPLES / "hello", title=TITLE, folder=winpath(self.tmp / "header"), fixed_folder=True)
        session = self.run_exe(exe, '/d "%s" /log %s' % (winpath(dest), winpath(log)))
        dialog = session.wait_window(TITLE)
        self.assertEqual(dialog.text(FOLDER_EDIT), winpath(dest), dialog.describe())
        dialog.click(IDOK)
        box = session.wait_window(MESSAGES[2], skip=[dialog])     # a dialog run asks before it makes the folder
        self.assertEqual(box.message, MESSAGES[37], box.describe())
        box.click(IDYES)
        self.assertEqual(session.exit_code(), OK)
        self.assert_same_tree(EXAMPLES / "hello", dest)
        lines = self.read_log(log)
        self.assertIn("target: " + winpath(dest), lines)
        self.assertIn("extracted: docs\\notes.txt", lines)
        self.assertTrue(lines[-1].endswith(" end: exit code 0"), lines)

    def test_folder_switch_too_long_is_a_bad_command_line(self):
        exe = self.pack_full(folder="out")
        session = self.run_exe(exe, "/q /d C:\\" + "x" * 300)
        self.assertEqual(session.exit_code(windows=False), BAD_COMMAND_LINE)
        session = self.run_exe(exe, "/d C:\\" + "x" * 300)
        box = session.wait_window()
        self.assert_message_box(box, MESSAGES[19], TITLE + " - Error", "warning")
        box.click(IDOK)
        self.assertEqual(session.exit_code(), BAD_COMMAND_LINE)

    def test_extract_only_runs_no_command_and_makes_no_temporary_folder(self):
        # Without /d the files go beside the distributable, not loose into
        # the folder the temporary one would have been made in (%TEMP%
        # here), where nothing would take them away; with /d, there.
        archive = self.make_zip({"run.bat": "@echo off\r\necho ran> ran.txt\r\n", "data.txt": "payload"})
        temp = self.make_files("temp", {})
        cases = (({"base": "temp"}, "", "dist"), ({"folder": winpath(self.tmp / "header")}, "", "dist"),
                 ({"base": "temp"}, '/d "%s"' % winpath(self.tmp / "chosen"), "chosen"))
        for index, (options, folder, files) in enumerate(cases):
            with self.subTest(options=options, folder=folder):
                (self.tmp / "dist").mkdir(exist_ok=True)
                exe = self.pack_full(archive, "dist/setup%d.exe" % index, temp_folder=True, delete_temp=True,
                                     command="run.bat", **options)
                session = self.run_exe(exe, ("/q /x " + folder).strip(), env={"TEMP": winpath(temp),
                                                                               "TMP": winpath(temp)})
                self.assertEqual(session.exit_code(windows=False), OK)
                self.assertEqual(sorted(p.name for p in (self.tmp / files).iterdir() if p.suffix != ".exe"),
                                 ["data.txt", "run.bat"])
                for made in (self.tmp / files).iterdir():
                    if made.suffix != ".exe":
                        made.unlink()
                self.assertEqual(list(temp.iterdir()), [])
                self.assertFalse((self.tmp / "header").exists())

    def test_wait_returns_the_command_exit_code(self):
        # 3010 is "reboot required": it must reach the deployment tool
        # unchanged, by /wait or by the header's flag; without either the
        # run succeeds once the command started.
        archive = self.make_zip({"run.bat": "@echo off\r\nexit /b 3010\r\n"})
        cases = (("/q /wait", {}, 3010), ("/q", {"exit_code_from_command": True}, 3010), ("/q", {}, OK),
                 ("/wait", {"no_dialog": True, "create_folder": True}, 3010))
        for index, (args, options, code) in enumerate(cases):
            with self.subTest(args=args, options=options):
                dest = self.tmp / ("dest%d" % index)
                exe = self.pack(archive, "setup%d.exe" % index, title=TITLE, folder=winpath(dest),
                                command="run.bat", **options)
                self.assertEqual(self.run_exe(exe, args).exit_code(windows=False), code)

    def test_quiet_run_refuses_a_command_it_did_not_write(self):
        # The question a dialog run would ask is refused without a window.
        dest = self.make_files("dest", {"run.bat": "@echo off\r\necho ran> ran.txt\r\n"})
        archive = self.make_zip({"data.txt": "payload"})
        exe = self.pack_full(archive, folder=winpath(dest), command="run.bat")
        self.assertEqual(self.run_exe(exe, "/q").exit_code(windows=False), NOT_STARTED)
        self.assertFalse((dest / "ran.txt").exists())
        self.assertTrue((dest / "data.txt").exists())

    def test_help_lists_the_switches(self):
        exe = self.pack_full(folder="out")
        for args in ("/?", "-h", "/HELP"):
            with self.subTest(args=args):
                session = self.run_exe(exe, args)
                box = session.wait_window()
                self.assert_message_box(box, USAGE, TITLE, "information")
                if os.environ.get("SFX_SHOTS"):
                    session.screenshot(box, os.path.join(os.environ["SFX_SHOTS"], "usage.png"))
                box.click(IDOK)
                self.assertEqual(session.exit_code(), OK)
        self.assertFalse((self.tmp / "out").exists())

    def test_help_on_the_console_it_was_started_from(self):
        # A command interpreter's redirection reaches the GUI program: the
        # list goes there too, with the console's line breaks.
        self.pack_full(folder="out")
        (self.tmp / "list.bat").write_bytes(b"@echo off\r\nsetup.exe /q /? > switches.txt\r\n")
        session = self.session().start("cmd /c list.bat", cwd=self.tmp)
        self.assertEqual(session.exit_code(windows=False), OK)
        self.assertEqual((self.tmp / "switches.txt").read_bytes(), (USAGE + "\n").replace("\n", "\r\n").encode())

    def test_unknown_switch_and_bad_values(self):
        # An unknown switch keeps the usage text and its exit code 1; a
        # switch without its value is a bad command line.  Quiet, neither
        # shows a window.
        exe = self.pack_full(folder="out")
        for args, code in (("/bogus", FAILED), ("/d", BAD_COMMAND_LINE), ("/o:some", BAD_COMMAND_LINE)):
            with self.subTest(args=args):
                session = self.run_exe(exe, args)
                box = session.wait_window()
                self.assert_message_box(box, USAGE, TITLE, "information")
                box.click(IDOK)
                self.assertEqual(session.exit_code(), code)
                session = self.run_exe(exe, "/q " + args)
                self.assertEqual(session.exit_code(windows=False), code)
        self.assertFalse((self.tmp / "out").exists())

    def test_log_that_cannot_be_opened_does_not_stop_the_run(self):
        dest = self.tmp / "dest"
        exe = self.pack_full(folder=winpath(dest))
        session = self.run_exe(exe, '/q /log "%s"' % winpath(self.tmp / "missing" / "run.log"))
        self.assertEqual(session.exit_code(windows=False), OK)
        self.assert_same_tree(EXAMPLES / "hello", dest)

    def test_create_folder_flag_makes_the_folder_unasked(self):
        # Packed without the dialog: a missing folder is the one question
        # left, and the publisher's flag answers it.
        dest = self.tmp / "a" / "b"
        exe = self.pack(EXAMPLES / "hello", title=TITLE, no_dialog=True, create_folder=True, folder=winpath(dest))
        self.assertEqual(self.run_exe(exe).exit_code(windows=False), OK)
        self.assert_same_tree(EXAMPLES / "hello", dest)
