"""The command run after a complete extraction: a batch file with its
arguments, the wait before a temporary folder is removed, and the two ways
a command can fail; a program that this run did not write, which is not
started unasked; how a program named without an extension, a system
program and a document get their arguments."""

import os
import subprocess
import time

from harness import (APP_ICON, EXIT_CANCELLED, EXIT_NOT_STARTED, IDCANCEL, IDNO, IDOK, IDYES, MESSAGES, SLOWER,
                     E2ECase, host_only, winpath)
from harness import NAME_LABEL, RETRY, SKIP, SKIP_ALL, TEXT_LABEL

TITLE = "E2E Command"
ERROR_CAPTION = TITLE + " - Error"
OVERWRITE_CAPTION = "Confirm File Overwrite"
# A batch file that writes its tag and arguments beside itself.
TAGGED_BATCH = "@echo off\necho %s %%*> \"%%~dp0ran.txt\"\n"


def wait_for_text(path, seconds=20):
    """The file's text once something was written to it (the command runs
    on its own, the stub does not wait for it)."""
    deadline = time.monotonic() + seconds * SLOWER
    while time.monotonic() < deadline:
        if path.exists() and path.read_text().strip():
            break
        time.sleep(0.1)
    return path.read_text().strip() if path.exists() else None


class CommandCases(E2ECase):

    def pack_batch(self, script, command, **options):
        archive = self.make_zip({"run.bat": script.replace("\n", "\r\n"), "data.txt": "payload"})
        return self.pack(archive, title=TITLE, no_dialog=True, command=command, **options)

    def test_batch_file_runs_in_the_target_with_its_arguments(self):
        dest = self.tmp / "dest"
        dest.mkdir()
        exe = self.pack_batch("@echo off\necho %1 %2> ran.txt\n", "run.bat first second", folder=winpath(dest))
        session = self.run_exe(exe)
        self.assertEqual(session.exit_code(), 0)
        self.assertEqual(wait_for_text(dest / "ran.txt"), "first second", "ran in the target with its arguments")

    def test_long_arguments_pass_whole(self):
        dest = self.tmp / "dest"
        dest.mkdir()
        words = " ".join("w%03d" % i for i in range(201))      # 1,004 characters
        exe = self.pack_batch("@echo off\necho %*> ran.txt\n", "run.bat " + words, folder=winpath(dest))
        session = self.run_exe(exe)
        self.assertEqual(session.exit_code(), 0)
        self.assertEqual(wait_for_text(dest / "ran.txt"), words)

    def test_temporary_folder_goes_after_the_command_ended(self):
        dest = self.tmp / "dest"
        dest.mkdir()
        marker = self.tmp / "marker.txt"
        # The batch file copies a file of its folder out and lingers a little:
        # the run must wait for it before the folder goes.
        script = "@echo off\nping -n 2 127.0.0.1 > nul\ncopy data.txt \"%s\" > nul\n" % winpath(marker)
        exe = self.pack_batch(script, "run.bat", folder=winpath(dest), temp_folder=True, delete_temp=True)
        session = self.run_exe(exe)
        self.assertEqual(session.exit_code(), 0)       # the batch file has a console window of its own
        self.assertEqual(marker.read_text(), "payload", "the command ran before the folder was removed")
        self.assertEqual(list(dest.iterdir()), [], "the temporary folder is gone")

    def test_temporary_folder_waits_for_what_the_command_started(self):
        """The batch file starts a child and ends at once; the child reads
        a file of the temporary folder a little later.  The folder goes
        only after the child has ended too."""
        dest = self.tmp / "dest"
        dest.mkdir()
        marker = self.tmp / "marker.txt"
        child = "@echo off\nping -n 3 127.0.0.1 > nul\ncopy \"%%~dp0data.txt\" \"%s\" > nul\n" % winpath(marker)
        archive = self.make_zip({"run.bat": "@echo off\r\nstart \"\" /b child.bat\r\n",
                                 "child.bat": child.replace("\n", "\r\n"), "data.txt": "payload"})
        exe = self.pack(archive, title=TITLE, no_dialog=True, command="run.bat", folder=winpath(dest),
                        temp_folder=True, delete_temp=True)
        session = self.run_exe(exe)
        self.assertEqual(session.exit_code(), 0)
        self.assertEqual(marker.read_text() if marker.exists() else None, "payload",
                         "the child read its file before the folder was removed")
        self.assertEqual(list(dest.iterdir()), [], "the temporary folder is gone")

    def test_command_that_cannot_start(self):
        dest = self.tmp / "dest"
        dest.mkdir()
        exe = self.pack_batch("@echo off\n", "missing.exe", folder=winpath(dest))
        session = self.run_exe(exe)
        dialog = session.wait_window(ERROR_CAPTION)
        self.assertEqual(dialog.text(NAME_LABEL), winpath(dest / "missing.exe"), dialog.describe())
        self.assertTrue(dialog.text(TEXT_LABEL).startswith(MESSAGES[49]), dialog.describe())
        for button in (RETRY, SKIP, SKIP_ALL):
            self.assertFalse(dialog.control(button).enabled, dialog.describe())
        self.assertEqual(dialog.default_id, IDCANCEL, dialog.describe())
        dialog.click(IDCANCEL)
        self.assertEqual(session.exit_code(), EXIT_NOT_STARTED)
        self.assertTrue((dest / "data.txt").exists(), "the files stay where they were extracted")

    def test_command_path_too_long(self):
        dest = self.tmp / "dest"
        dest.mkdir()
        exe = self.pack_batch("@echo off\n", "C:\\" + "x" * 256, folder=winpath(dest))   # 259 + 2 > 260
        session = self.run_exe(exe)
        box = session.wait_window()
        self.assert_message_box(box, MESSAGES[48], ERROR_CAPTION, "warning")
        box.click(IDOK)
        self.assertEqual(session.exit_code(), EXIT_NOT_STARTED)

    def test_links_in_the_temporary_folder_are_removed_not_followed(self):
        # While the command runs, a link to a folder outside appears in the
        # temporary folder (Wine reports a Unix link to a folder as a
        # junction).  Removing the folder must never reach through it.
        dest = self.tmp / "dest"
        dest.mkdir()
        outside = self.tmp / "outside"
        (outside / "sub").mkdir(parents=True)
        (outside / "keep.txt").write_text("keep")
        (outside / "sub" / "deep.txt").write_text("deep")
        (outside / "readonly.txt").write_text("ro")
        os.chmod(outside / "readonly.txt", 0o444)
        # The batch file waits until the case has planted its link.
        script = ("@echo off\n:wait\nif exist go.txt goto done\nping -n 2 127.0.0.1 > nul\ngoto wait\n"
                  ":done\necho ran> \"%s\"\n" % winpath(self.tmp / "ran.txt"))
        exe = self.pack_batch(script, "run.bat", folder=winpath(dest), temp_folder=True, delete_temp=True)
        session = self.run_exe(exe)
        deadline = time.monotonic() + 20
        temp = []
        while not temp and time.monotonic() < deadline:
            temp = [p for p in dest.iterdir() if (p / "run.bat").exists()]
            time.sleep(0.1)
        self.assertEqual(len(temp), 1, "the temporary folder holds the batch file")
        os.symlink(outside, temp[0] / "folder-link")
        (temp[0] / "go.txt").write_text("go")
        self.assertEqual(session.exit_code(), 0)
        self.assertEqual(wait_for_text(self.tmp / "ran.txt"), "ran")
        self.assertEqual(sorted(p.relative_to(outside).as_posix() for p in outside.rglob("*")),
                         ["keep.txt", "readonly.txt", "sub", "sub/deep.txt"])
        self.assertEqual(os.stat(outside / "readonly.txt").st_mode & 0o777, 0o444)
        # Windows removes a junction with RemoveDirectory; Wine 8 cannot
        # remove a Unix link to a folder through any Win32 call, so there the
        # link and the folder holding it stay.  Everything else goes.
        left = sorted(p.relative_to(dest).as_posix() for p in dest.rglob("*"))
        self.assertIn(left, ([], [temp[0].name, temp[0].name + "/folder-link"]))

class UnwrittenProgramCases(E2ECase):
    """The program that the command names is in the target but this run
    did not write it: an older copy the user chose to keep, or a file
    planted in a folder others can write into.  It is not started unasked:
    a run with the main dialog asks, a quiet run refuses."""

    def prepare(self, command, dialog):
        """A target holding old copies of a.txt, setup.bat and tool.bat,
        and a distributable that carries new a.txt and setup.bat."""
        old = {"a.txt": "old a", "setup.bat": TAGGED_BATCH % "old", "tool.bat": TAGGED_BATCH % "tool"}
        dest = self.make_files("dest", {name: text.replace("\n", "\r\n") for name, text in old.items()})
        (dest / "ran.txt").unlink(missing_ok=True)
        archive = self.make_zip({"a.txt": "new a", "setup.bat": (TAGGED_BATCH % "new").replace("\n", "\r\n")})
        exe = self.pack(archive, title=TITLE, no_dialog=not dialog, auto_start=dialog, command=command,
                        folder=winpath(dest))
        return self.run_exe(exe), dest

    def assert_question(self, session, program):
        box = session.wait_window(TITLE)
        if IDNO not in box.buttons:
            # The main dialog, which shares the caption, on its way out.
            session.wait_gone(box)
            box = session.wait_window(TITLE)
        self.assert_message_box(box, MESSAGES[62] % program, TITLE, "question", {IDYES: "&Yes", IDNO: "&No"})
        # Enter alone must not run it.  Wine's message box gives its default
        # button the focus and the default style, but answers no DM_GETDEFID.
        self.assertEqual((box.focus_id, box.control(IDNO).style & 0xF), (IDNO, 1), box.describe())
        return box

    def test_program_kept_or_planted_is_not_started_unasked(self):
        cases = [
            # how the program came to be there, answers to the overwrite
            # questions (a.txt, then setup.bat), the command
            ("kept by Skip", (IDYES, SKIP), "setup.bat /quiet"),
            ("kept by Skip All", (IDYES, SKIP_ALL), "setup.bat /quiet"),
            ("kept by a remembered Skip", (SKIP_ALL,), "setup.bat /quiet"),
            ("never in the archive", (IDYES, IDYES), "tool.bat /quiet"),
        ]
        for how, answers, command in cases:
            for dialog in (True, False):
                with self.subTest(how=how, dialog=dialog):
                    session, dest = self.prepare(command, dialog)
                    for button in answers:
                        session.answer(OVERWRITE_CAPTION, button)
                    program = winpath(dest / command.split()[0])
                    if dialog:
                        box = self.assert_question(session, program)
                        box.click(IDNO)
                    else:
                        report = session.wait_window(ERROR_CAPTION)
                        self.assertEqual(report.text(NAME_LABEL), program, report.describe())
                        self.assertEqual(report.text(TEXT_LABEL), MESSAGES[63], report.describe())
                        for button in (RETRY, SKIP, SKIP_ALL):
                            self.assertFalse(report.control(button).enabled, report.describe())
                        report.click(IDCANCEL)
                    self.assertEqual(session.exit_code(), EXIT_CANCELLED if dialog else EXIT_NOT_STARTED)
                    time.sleep(0.5)
                    self.assertFalse((dest / "ran.txt").exists(), "the old program did not run")

    def test_yes_starts_the_kept_program(self):
        session, dest = self.prepare("setup.bat /quiet", dialog=True)
        session.answer(OVERWRITE_CAPTION, IDYES)
        session.answer(OVERWRITE_CAPTION, SKIP)
        box = self.assert_question(session, winpath(dest / "setup.bat"))
        session.screenshot(box, self.tmp / "question.png")
        box.click(IDYES)
        self.assertEqual(session.exit_code(), 0)
        self.assertEqual(wait_for_text(dest / "ran.txt"), "old /quiet")

    def test_program_written_by_this_run_is_started_unasked(self):
        session, dest = self.prepare("setup.bat /quiet", dialog=False)
        session.answer(OVERWRITE_CAPTION, IDYES)
        session.answer(OVERWRITE_CAPTION, IDYES)
        self.assertEqual(session.exit_code(), 0)
        self.assertEqual(wait_for_text(dest / "ran.txt"), "new /quiet")


INF = """[Version]
Signature="$Windows NT$"

[DefaultInstall]
CopyFiles=Payload

[DestinationDirs]
Payload=-1,%s

[Payload]
data.txt

[SourceDisksNames]
1="files",,,

[SourceDisksFiles]
data.txt=1
"""


class CommandFormCases(E2ECase):
    """How the command's text becomes a program to start: its forms of
    name, and what each kind of file is started through."""

    def pack_files(self, files, command, name="setup.exe", **options):
        archive = self.make_zip({entry: text.replace("\n", "\r\n") for entry, text in files.items()})
        return self.pack(archive, name, title=TITLE, no_dialog=True, command=command, **options)

    def test_program_names(self):
        """Absolute, UNC, quoted and leading-backslash names: a batch file
        in a folder with a blank writes its arguments where it lives."""
        batch = "@echo off\necho %1> \"%~dp0ran.txt\"\n"
        script = {"my dir/run.bat": batch, "sub/run.bat": batch, "data.txt": "payload"}
        dest = self.tmp / "dest"
        dest.mkdir()
        elsewhere = self.make_files("elsewhere", {"run.bat": "@echo off\necho %1> \"%~dp0ran.txt\"\r\n"})
        cases = [
            # command, where the batch file that must run lives
            ('"my dir\\run.bat" quoted', dest / "my dir"),
            ('\\sub\\run.bat leading', dest / "sub"),
            ('"%s" absolute' % winpath(elsewhere / "run.bat"), elsewhere),
        ]
        for command, folder in cases:
            with self.subTest(command=command):
                (folder / "ran.txt").unlink(missing_ok=True)
                exe = self.pack_files(script, command, folder=winpath(dest), overwrite_all=True)
                session = self.run_exe(exe)
                self.assertEqual(session.exit_code(), 0)
                self.assertEqual(wait_for_text(folder / "ran.txt"), command.rsplit(" ", 1)[1])
        # A UNC name is taken as it is, not joined below the target.
        exe = self.pack_files(script, "\\\\nohost\\share\\run.bat", folder=winpath(dest), overwrite_all=True)
        session = self.run_exe(exe)
        dialog = session.wait_window(ERROR_CAPTION)
        self.assertEqual(dialog.text(NAME_LABEL), "\\\\nohost\\share\\run.bat", dialog.describe())
        self.assertTrue(dialog.text(TEXT_LABEL).startswith(MESSAGES[49]), dialog.describe())
        dialog.click(IDCANCEL)
        self.assertEqual(session.exit_code(), EXIT_NOT_STARTED)

    def test_inf_file_through_the_setup_library(self):
        dest = self.tmp / "dest"
        dest.mkdir()
        installed = self.tmp / "installed"
        exe = self.pack_files({"setup.inf": INF % winpath(installed), "data.txt": "payload"}, "setup.inf",
                              folder=winpath(dest))
        session = self.run_exe(exe)
        self.assertEqual(session.exit_code(), 0)
        if session.claims_windows_9x():
            # The stub started rundll.exe with setupx.dll, or it would have
            # said so; Wine has no 16-bit installer behind them.
            self.skipTest("the .inf went to rundll.exe setupx.dll: only real Windows 9x installs it")
        self.assertEqual(wait_for_text(installed / "data.txt", 60), "payload", "the .inf's section was installed")

    def test_document_by_association_is_waited_for(self):
        """A settings file opens in the program associated with it; with a
        temporary folder to remove, the run waits until it is closed."""
        dest = self.tmp / "dest"
        dest.mkdir()
        exe = self.pack_files({"readme.ini": "[read me first]"}, "readme.ini", folder=winpath(dest),
                              temp_folder=True, delete_temp=True)
        session = self.run_exe(exe)
        viewer = session.wait_window("readme")
        self.assertEqual(len(list(dest.iterdir())), 1, "the temporary folder stays while the document is open")
        session.close_box(viewer)
        self.assertEqual(session.exit_code(), 0)
        self.assertEqual(list(dest.iterdir()), [], "the temporary folder went after the viewer closed")

    def test_document_without_association(self):
        """No program for the type.  Wine answers "bad EXE format" where
        Windows answers "no association", so the shell's Open With, which
        the stub offers for the latter, is left to real Windows; here both
        forms report message 49 with the document's path, and a temporary
        folder is removed after the failure."""
        dest = self.tmp / "dest"
        dest.mkdir()
        for name, options in (("plain.exe", {}), ("temp.exe", {"temp_folder": True, "delete_temp": True})):
            with self.subTest(options=options):
                exe = self.pack_files({"notes.sfxe2e": "no program knows this"}, "notes.sfxe2e", name,
                                      folder=winpath(dest), **options)
                session = self.run_exe(exe)
                dialog = session.wait_window(ERROR_CAPTION)
                self.assertTrue(dialog.text(NAME_LABEL).endswith("\\notes.sfxe2e"), dialog.describe())
                self.assertTrue(dialog.text(TEXT_LABEL).startswith(MESSAGES[49]), dialog.describe())
                dialog.click(IDCANCEL)
                self.assertEqual(session.exit_code(), EXIT_NOT_STARTED)
        self.assertEqual([p.name for p in dest.iterdir()], ["notes.sfxe2e"],
                         "the temporary folder is removed after the failure")

    def test_arguments_reach_every_kind_of_program(self):
        """A .cmd file gets its arguments as a .bat does; a name without an
        extension resolves, as Windows would, to the first of .com, .exe,
        .bat and .cmd that this run wrote (never to an older file of the
        target), which then gets the arguments."""
        dest = self.tmp / "dest"
        dest.mkdir()
        for planted in ("run.com", "run.exe"):
            (dest / planted).write_text("not written by this run")
        cases = [
            # command, files of the archive, what the program that ran wrote
            ("run.cmd A1 A2", {"run.cmd": TAGGED_BATCH % "cmd"}, "cmd A1 A2"),
            ("run /quiet", {"run.bat": TAGGED_BATCH % "bat"}, "bat /quiet"),
            ("run A1", {"run.cmd": TAGGED_BATCH % "cmd", "run.bat": TAGGED_BATCH % "bat"}, "bat A1"),
        ]
        for command, files, wrote in cases:
            with self.subTest(command=command):
                (dest / "ran.txt").unlink(missing_ok=True)
                exe = self.pack_files(files, command, folder=winpath(dest), overwrite_all=True)
                session = self.run_exe(exe)
                self.assertEqual(session.exit_code(), 0)
                self.assertEqual(wait_for_text(dest / "ran.txt"), wrote)

    def test_system_program_by_bare_name(self):
        """`cmd /c ...` starts the system's cmd.exe with its arguments,
        unasked, though the target holds a cmd.exe this run did not write."""
        dest = self.tmp / "dest"
        dest.mkdir()
        (dest / "cmd.exe").write_text("planted")
        marker = self.tmp / "ran.txt"
        exe = self.pack_files({"data.txt": "payload"}, 'cmd /c copy data.txt "%s"' % winpath(marker),
                              folder=winpath(dest))
        session = self.run_exe(exe)
        self.assertEqual(session.exit_code(), 0)
        self.assertEqual(wait_for_text(marker), "payload", "ran in the target folder")

    def register_type(self, extension, command):
        """A file type of the case's own, opened by `command` (Wine 8 reads
        file types from HKCR alone, not from the user's classes)."""
        classes = "HKCR\\"
        kind = "sfxe2e" + extension
        for key, value in ((classes + extension, kind), (classes + kind + "\\shell\\open\\command", command)):
            subprocess.run(["wine", "reg", "add", key, "/ve", "/d", value, "/f"], check=True, capture_output=True)
        for key in (classes + extension, classes + kind):
            self.addCleanup(subprocess.run, ["wine", "reg", "delete", key, "/f"], capture_output=True)

    @host_only("registers a file type in the host's Wine prefix")
    def test_document_gets_the_arguments_as_the_shells_parameters(self):
        handler = self.make_files("handler", {"show.bat": "@echo off\r\necho %*> \"%~dp0ran.txt\"\r\n"})
        self.register_type(".sfxargs", '"%s" "%%1" %%*' % winpath(handler / "show.bat"))
        dest = self.tmp / "dest"
        dest.mkdir()
        exe = self.pack_files({"notes.sfxargs": "text"}, "notes.sfxargs A1 A2", folder=winpath(dest))
        session = self.run_exe(exe)
        self.assertEqual(session.exit_code(), 0)
        shown = wait_for_text(handler / "ran.txt")
        self.assertIsNotNone(shown, "the handler ran")
        self.assertIn("notes.sfxargs", shown)
        self.assertTrue(shown.endswith(" A1 A2"), shown)

    def summary_box(self, session):
        """The summary box, after the main dialog that extracts unasked.  The
        main dialog is passed over by its icon, which it keeps to the last
        while it goes (its folder box may be gone already)."""
        skip = []
        while True:
            box = session.wait_window(TITLE, skip=skip)
            if not any(c.id == APP_ICON for c in box.controls):
                return box
            skip.append(box)

    def test_summary_names_the_folder_and_the_command_before_it_runs(self):
        # With the main dialog: the summary says where the files are and
        # what runs when it is closed, and the command waits for its OK.
        # With a temporary folder that goes after the command, there is
        # no folder to name, only the command.
        dest = self.tmp / "dest"
        dest.mkdir()
        script = (TAGGED_BATCH % "ran").replace("\n", "\r\n")
        archive = self.make_zip({"run.bat": script, "data.txt": "payload"})
        exe = self.pack(archive, title=TITLE, command="run.bat /quiet", folder=winpath(dest), auto_start=True,
                        summary=True)
        session = self.run_exe(exe)
        box = self.summary_box(session)
        counts = MESSAGES[42] % (2, "", len(script) + len("payload"))
        self.assert_message_box(box, counts + MESSAGES[69] + winpath(dest) + MESSAGES[70] + "run.bat /quiet",
                                TITLE, "information")
        if os.environ.get("SFX_SHOTS"):
            session.screenshot(box, os.path.join(os.environ["SFX_SHOTS"], "summary-command.png"))
        self.assertFalse((dest / "ran.txt").exists(), "the command waits for the summary's OK")
        box.click(IDOK)
        self.assertEqual(session.exit_code(), 0)
        self.assertEqual(wait_for_text(dest / "ran.txt"), "ran /quiet")

        exe = self.pack(archive, "temp.exe", title=TITLE, command="run.bat", folder=winpath(dest), auto_start=True,
                        temp_folder=True, delete_temp=True, summary=True)
        session = self.run_exe(exe)
        box = self.summary_box(session)
        self.assert_message_box(box, counts + MESSAGES[70] + "run.bat", TITLE, "information")
        box.click(IDOK)
        self.assertEqual(session.exit_code(), 0)
