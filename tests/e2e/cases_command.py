"""The command run after a complete extraction: a batch file with its
arguments, the wait before a temporary folder is removed, and the two ways
a command can fail."""

import os
import time

from harness import IDCANCEL, IDOK, MESSAGES, E2ECase, winpath

TITLE = "E2E Command"
ERROR_CAPTION = TITLE + " - Error"
RETRY, SKIP, SKIP_ALL = 114, 112, 113
NAME_LABEL, TEXT_LABEL = 116, 117


def wait_for_text(path, seconds=20):
    """The file's text once something was written to it (the command runs
    on its own, the stub does not wait for it)."""
    deadline = time.monotonic() + seconds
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
        self.assertEqual(session.exit_code(), 1)
        self.assertTrue((dest / "data.txt").exists(), "the files stay where they were extracted")

    def test_command_path_too_long(self):
        dest = self.tmp / "dest"
        dest.mkdir()
        exe = self.pack_batch("@echo off\n", "C:\\" + "x" * 256, folder=winpath(dest))   # 259 + 2 > 260
        session = self.run_exe(exe)
        box = session.wait_window()
        self.assert_message_box(box, MESSAGES[48], ERROR_CAPTION, "warning")
        box.click(IDOK)
        self.assertEqual(session.exit_code(), 1)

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
