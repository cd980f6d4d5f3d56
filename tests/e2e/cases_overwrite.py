"""Existing files in the target: the overwrite question (dialog 106) and
the answers it remembers for the rest of the run.

A read-only file on the host (no write bits) is a read-only file to Wine,
which makes it a protected file to the stub.
"""

import os
import stat
import time

from harness import EXIT_CANCELLED, EXIT_WRITE_FAILED, IDCANCEL, IDOK, MESSAGES, E2ECase, winpath
from harness import ALL, IDYES, SKIP, SKIP_ALL, SOURCE_INFO, SOURCE_NAME, TARGET_INFO, TARGET_NAME, WITH_LABEL
from harness import NAME_LABEL, RETRY, TEXT_LABEL
from zipcraft import CD_DATE, INVALID_DATE, ZipPatch, zip_entries

TITLE = "E2E Overwrite"
CAPTION = TITLE + " - Confirm File Overwrite"
# The time of every existing file, local time.
OLD_TIME = time.mktime((2019, 3, 5, 9, 5, 7, 0, 0, -1))


# What Wine says of a file that another program holds open
# (ERROR_SHARING_VIOLATION; Windows says it "is being used by another
# process").
IN_USE = "Sharing violation."


def summary(dest, extracted, skipped, size, complete=True):
    counts = MESSAGES[42] % (extracted, MESSAGES[41] % skipped, size)
    if not complete:
        counts = MESSAGES[68] + counts[counts.index("\n"):]
    return counts + MESSAGES[69] + winpath(dest)


def new_content(name):
    return ("new content of %s, from the archive" % name).encode()


class OverwriteCases(E2ECase):

    def prepare(self, existing, names, read_only=(), bad_date=(), **options):
        """A target holding `existing` files (old content; the `read_only`
        ones without write bits) and a quiet distributable whose archive
        holds `names` (those in `bad_date` with month 0).  Answers
        (session, target folder, exe)."""
        dest = self.make_files("dest", {name: "old " + name for name in existing})
        for name in existing:
            os.utime(dest / name, (OLD_TIME, OLD_TIME))
        for name in read_only:
            (dest / name).chmod(0o444)
        archive = zip_entries(self.tmp / "input.zip", [(name, new_content(name)) for name in names])
        patch = ZipPatch(archive)
        for name in bad_date:
            patch.set_central(name, CD_DATE, INVALID_DATE)
        patch.save(archive)
        exe = self.pack(archive, title=TITLE, no_dialog=True, folder=winpath(dest), **options)
        return self.run_exe(exe), dest, exe

    def question(self, session, dest, name):
        dialog = session.wait_window(CAPTION)
        self.assertEqual(dialog.text(TARGET_NAME), winpath(dest / name), dialog.describe())
        return dialog

    def answer(self, session, dialog, button):
        dialog.click(button)
        session.wait_gone(dialog)

    def assert_contents(self, dest, old=(), new=()):
        for name in old:
            self.assertEqual((dest / name).read_bytes(), ("old " + name).encode(), name)
        for name in new:
            self.assertEqual((dest / name).read_bytes(), new_content(name), name)

    def test_yes_all_and_the_protected_question(self):
        names = ["1.txt", "2.txt", "3.txt", "4.txt", "5.txt", "6.txt"]
        read_only = ["1.txt", "3.txt", "5.txt", "6.txt"]
        session, dest, exe = self.prepare(names, names, read_only)

        # Before any All, a read-only file gets the ordinary question, which
        # describes both files; Yes replaces it.
        dialog = self.question(session, dest, "1.txt")
        self.assertTrue(dialog.control(WITH_LABEL).visible, dialog.describe())
        self.assertEqual(dialog.text(SOURCE_NAME), winpath(exe) + "\\1.txt", dialog.describe())
        self.assertEqual(dialog.default_id, IDYES, dialog.describe())
        # Wine's default locale is US English: sizes with commas, M/D/YYYY,
        # 12-hour times.
        self.assertEqual(dialog.text(TARGET_INFO), "9 bytes, 3/5/2019, 9:05:07 AM", dialog.describe())
        self.assertEqual(dialog.text(SOURCE_INFO), "38 bytes, 6/15/2021, 12:30:44 PM", dialog.describe())
        self.answer(session, dialog, IDYES)

        self.answer(session, self.question(session, dest, "2.txt"), ALL)

        # After All, the next protected file gets the protected question:
        # no "With file:" and no second file line, message 38 instead.
        for name, button in (("3.txt", IDYES), ("5.txt", ALL)):
            dialog = self.question(session, dest, name)
            self.assertFalse(dialog.control(WITH_LABEL).visible, dialog.describe())
            self.assertEqual(dialog.text(SOURCE_NAME), MESSAGES[38], dialog.describe())
            self.assertEqual(dialog.text(SOURCE_INFO), "", dialog.describe())
            self.answer(session, dialog, button)
        # 4.txt (ordinary) and 6.txt (protected) are now replaced unasked.
        self.assertEqual(session.exit_code(), 0)
        self.assert_contents(dest, new=names)
        # The archive's attributes replace the old ones.
        self.assertTrue((dest / "1.txt").stat().st_mode & stat.S_IWUSR)

    def test_skip_and_skip_all(self):
        session, dest, _ = self.prepare(["1.txt", "2.txt", "3.txt"],
                                        ["1.txt", "2.txt", "3.txt", "4.txt"], bad_date=["1.txt"],
                                        summary=True)
        # An entry without a valid date is described with the existing
        # file's time rather than an invented one.
        dialog = self.question(session, dest, "1.txt")
        self.assertEqual(dialog.text(SOURCE_INFO), "%d bytes, 3/5/2019, 9:05:07 AM"
                         % len(new_content("1.txt")), dialog.describe())
        self.answer(session, dialog, SKIP)
        self.answer(session, self.question(session, dest, "2.txt"), SKIP_ALL)
        box = session.wait_window(TITLE)
        self.assert_message_box(box, summary(dest, 1, 3, len(new_content("4.txt"))), TITLE,
                                "information")
        box.click(IDOK)
        self.assertEqual(session.exit_code(), 0)
        self.assert_contents(dest, old=["1.txt", "2.txt", "3.txt"], new=["4.txt"])

    def test_cancel_stops_the_run(self):
        # The summary says that the run stopped, not that it completed.
        session, dest, _ = self.prepare(["1.txt"], ["0.txt", "1.txt", "2.txt"], summary=True)
        self.answer(session, self.question(session, dest, "1.txt"), IDCANCEL)
        box = session.wait_window(TITLE)
        self.assert_message_box(box, summary(dest, 1, 1, len(new_content("0.txt")), complete=False), TITLE,
                                "information")
        box.click(IDOK)
        self.assertEqual(session.exit_code(), EXIT_CANCELLED)
        self.assert_contents(dest, old=["1.txt"], new=["0.txt"])
        self.assertFalse((dest / "2.txt").exists())

    def test_overwrite_all_option_never_asks(self):
        names = ["plain.txt", "locked.txt"]
        session, dest, _ = self.prepare(names, names, ["locked.txt"], overwrite_all=True)
        self.assertEqual(session.exit_code(windows=False), 0)
        self.assert_contents(dest, new=names)

    def test_file_in_use_by_another_program(self):
        # Another program holds held.txt open, shared with nobody, so the
        # stub cannot even read its size and date.  Keeping it needs
        # neither: /n, or a quiet run without /o, keep it unopened, which
        # is no failure.  /o must replace it and cannot; so must a dialog
        # run, which asks nothing about a file it cannot describe but
        # tells why, and a Skip there is the user's answer.
        names = ["held.txt", "other.txt"]
        kept = "skipped: held.txt: the file exists and is kept"
        cases = (("/q", 0, kept), ("/q /n", 0, kept), ("/q /o", EXIT_WRITE_FAILED, "failed"), ("", 0, "failed"))
        archive = zip_entries(self.tmp / "input.zip", [(name, new_content(name)) for name in names])
        for index, (switches, code, logged) in enumerate(cases):
            with self.subTest(switches=switches):
                dest = self.make_files("dest%d" % index, {"held.txt": "old held.txt"})
                log = self.tmp / ("run%d.log" % index)
                exe = self.pack(archive, "setup%d.exe" % index, title=TITLE, no_dialog=True, folder=winpath(dest))
                session = self.session()
                session.hold(dest / "held.txt")
                session.start('"%s" %s /log "%s"' % (winpath(exe), switches, winpath(log)), cwd=self.tmp)
                # A failure names the file by its whole path.
                if logged == "failed":
                    logged = "failed: %s: %s" % (winpath(dest / "held.txt"), MESSAGES[30])
                if not switches:
                    dialog = session.wait_window(TITLE + " - Error")
                    self.assertEqual(dialog.text(NAME_LABEL), winpath(dest / "held.txt"), dialog.describe())
                    self.assertTrue(dialog.control(RETRY).enabled, dialog.describe())
                    text = dialog.text(TEXT_LABEL)
                    self.assertTrue(text.startswith(MESSAGES[30]), dialog.describe())
                    self.assertIn(IN_USE, text, dialog.describe())
                    self.answer(session, dialog, SKIP)
                self.assertEqual(session.exit_code(windows=not switches.startswith("/q")), code)
                self.assert_contents(dest, new=["other.txt"])
                session.checked("release")
                self.assert_contents(dest, old=["held.txt"])
                lines = [line for line in log.read_text("utf-8").splitlines() if "held.txt" in line]
                self.assertEqual(len(lines), 1, lines)
                self.assertTrue(lines[0].startswith(logged), lines)
                if logged != kept:
                    self.assertIn(IN_USE, lines[0])
