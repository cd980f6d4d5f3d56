"""Links already in the target folder, planted by whoever else can write
there: nothing may be written through them to a place outside the target.

A Unix symbolic link is a reparse point to Wine (a folder link shows the
attributes 0x410), so the stub sees these links as it would see a junction
or a symbolic link on Windows.
"""

import os

from harness import EXIT_CANCELLED, EXIT_WRITE_FAILED, FOLDER_EDIT, IDCANCEL, IDOK, MESSAGES, E2ECase, winpath
from harness import IDYES, NAME_LABEL, RETRY, SKIP, SKIP_ALL, TARGET_NAME, TEXT_LABEL
from zipcraft import zip_entries

TITLE = "E2E Links"
ERROR_CAPTION = TITLE + " - Error"
OVERWRITE_CAPTION = TITLE + " - Confirm File Overwrite"


def symlink(target, link):
    """A link by a relative path, which resolves alike on the host and in
    the release suite's guest, where the case's folder lies elsewhere."""
    os.symlink(os.path.relpath(target, link.parent), link, target_is_directory=target.is_dir())


def link_path(folder, name):
    """The Wine path of a link itself (winpath resolves links)."""
    return winpath(folder) + "\\" + name


class LinkCases(E2ECase):

    def outside(self):
        """A folder outside every target; the cases check that it stays
        empty."""
        return self.make_files("outside", {})

    def assert_untouched(self, folder, files):
        self.assertEqual(sorted(p.relative_to(folder).as_posix() for p in folder.rglob("*")), sorted(files))
        for name, content in files.items():
            self.assertEqual((folder / name).read_bytes(), content.encode(), name)

    def report(self, session, name, caption=ERROR_CAPTION):
        dialog = session.wait_window(caption)
        self.assertEqual(dialog.text(NAME_LABEL), name, dialog.describe())
        self.assertEqual(dialog.text(TEXT_LABEL), MESSAGES[64], dialog.describe())   # the link is why
        session.screenshot(dialog, self.tmp / "link-report.png")
        return dialog

    def test_folder_link_refuses_its_entries_and_the_rest_is_extracted(self):
        outside = self.outside()
        dest = self.make_files("dest", {})
        symlink(outside, dest / "d")
        archive = zip_entries(self.tmp / "input.zip", [
            ("a.txt", b"first"),
            ("d/", b""),
            ("d/b.txt", b"through the link"),
            ("d/sub/c.txt", b"deeper through the link"),
            ("e/f.txt", b"after"),
        ])
        exe = self.pack(archive, title=TITLE, no_dialog=True, summary=True, folder=winpath(dest))
        session = self.run_exe(exe)

        # The folder entry, then the first file below the link: each named,
        # each skippable; Skip All silences the rest of the kind.
        dialog = self.report(session, link_path(dest, "d"))
        self.assertTrue(dialog.control(SKIP).enabled and dialog.control(SKIP_ALL).enabled, dialog.describe())
        dialog.click(SKIP)
        session.wait_gone(dialog)
        dialog = self.report(session, link_path(dest, "d\\b.txt"))
        dialog.click(SKIP_ALL)
        session.wait_gone(dialog)
        summary = session.wait_window(TITLE)
        self.assertEqual(summary.message, MESSAGES[42] % (2, MESSAGES[41] % 2, "10") + MESSAGES[69] + winpath(dest),
                         summary.describe())
        summary.click(IDOK)
        self.assertEqual(session.exit_code(), 0)

        self.assert_untouched(outside, {})
        self.assertTrue((dest / "d").is_symlink())
        self.assertEqual((dest / "a.txt").read_bytes(), b"first")
        self.assertEqual((dest / "e" / "f.txt").read_bytes(), b"after")

    def test_file_link_is_replaced_never_written_through(self):
        # With the overwrite-all flag nobody is asked; without it the
        # question names the link and the user says Yes.  Either way the
        # link goes, the archive's file takes its place, and the file it
        # pointed to stays as it was.
        for overwrite_all in (True, False):
            with self.subTest(overwrite_all=overwrite_all):
                outside = self.make_files("outside-%d" % overwrite_all, {"secret.txt": "outside the target"})
                dest = self.make_files("dest-%d" % overwrite_all, {})
                symlink(outside / "secret.txt", dest / "f.txt")
                archive = zip_entries(self.tmp / "input.zip", [("f.txt", b"from the archive")])
                exe = self.pack(archive, "links-%d.exe" % overwrite_all, title=TITLE, no_dialog=True,
                                folder=winpath(dest), overwrite_all=overwrite_all)
                session = self.run_exe(exe)
                if not overwrite_all:
                    question = session.wait_window(OVERWRITE_CAPTION)
                    self.assertEqual(question.text(TARGET_NAME), link_path(dest, "f.txt"), question.describe())
                    question.click(IDYES)
                    session.wait_gone(question)
                self.assertEqual(session.exit_code(windows=not overwrite_all), 0)
                self.assert_untouched(outside, {"secret.txt": "outside the target"})
                self.assertFalse((dest / "f.txt").is_symlink())
                self.assertEqual((dest / "f.txt").read_bytes(), b"from the archive")
                self.assertEqual([p.name for p in dest.iterdir()], ["f.txt"], "nothing left aside")

    def test_hard_link_keeps_its_other_name(self):
        outside = self.make_files("outside", {"shared.txt": "the other name's content"})
        dest = self.make_files("dest", {})
        os.link(outside / "shared.txt", dest / "h.txt")
        archive = zip_entries(self.tmp / "input.zip", [("h.txt", b"from the archive")])
        exe = self.pack(archive, title=TITLE, no_dialog=True, folder=winpath(dest), overwrite_all=True)
        self.assertEqual(self.run_exe(exe).exit_code(windows=False), 0)
        self.assert_untouched(outside, {"shared.txt": "the other name's content"})
        self.assertEqual((dest / "h.txt").read_bytes(), b"from the archive")

    def test_target_folder_the_header_chose_is_refused_when_a_link(self):
        # %TEMP%\vendor was planted as a link by someone else: the header's
        # folder vendor\app must not lead there.  The base itself is followed.
        # Without the main dialog there is nothing to skip to: Retry or
        # Cancel, and a quiet run stops, as its log says, with exit code 4.
        outside = self.outside()
        temp = self.make_files("temp", {})
        symlink(outside, temp / "vendor")
        env = {"TMP": winpath(temp), "TEMP": winpath(temp)}
        exe = self.pack_hello(title=TITLE, base="temp", folder="vendor\\app", no_dialog=True)
        session = self.run_exe(exe, env=env)
        dialog = self.report(session, link_path(temp, "vendor"))
        self.assertFalse(dialog.control(SKIP).enabled, dialog.describe())
        dialog.click(IDCANCEL)
        self.assertEqual(session.exit_code(), EXIT_CANCELLED)
        log = self.tmp / "run.log"
        session = self.run_exe(exe, "/q /log %s" % winpath(log), env=env)
        self.assertEqual(session.exit_code(windows=False), EXIT_WRITE_FAILED)
        self.assertIn("failed: %s: %s (the run stops)" % (link_path(temp, "vendor"), MESSAGES[64]),
                      log.read_text(encoding="utf-8").splitlines())
        self.assert_untouched(outside, {})

    def test_target_folder_the_user_typed_is_followed(self):
        # The main dialog shows the header's folder: left as it is, it is
        # refused as above, and the user is back in the dialog; a link the
        # user types is their choice, and followed.
        outside = self.outside()
        temp = self.make_files("temp", {})
        symlink(outside, temp / "vendor")
        chosen = self.make_files("chosen", {})
        symlink(outside, chosen / "link")
        env = {"TMP": winpath(temp), "TEMP": winpath(temp)}
        exe = self.pack_hello(title=TITLE, base="temp", folder="vendor")
        session = self.run_exe(exe, env=env)
        main = session.wait_window(TITLE)
        self.assertEqual(main.text(FOLDER_EDIT), link_path(temp, "vendor"))
        main.click(IDOK)
        dialog = self.report(session, link_path(temp, "vendor"), caption="Error")
        dialog.click(SKIP)
        session.wait_gone(dialog)
        main = session.wait_window(TITLE)
        self.assertTrue(main.control(IDOK).enabled, main.describe())
        self.assert_untouched(outside, {})

        session.set_text(FOLDER_EDIT, link_path(chosen, "link"))
        main.click(IDOK)
        self.assertEqual(session.exit_code(), 0)
        self.assertTrue(any(outside.iterdir()))
        self.assertTrue((chosen / "link").is_symlink())
