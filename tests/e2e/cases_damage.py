"""Entries the stub must refuse, and directories it cannot walk.

A refused entry is reported in the error dialog, named, and skipped; the
other entries still extract and the run ends with 0.  A directory that
cannot be walked is reported in a warning box whose OK ends the run with 3
(a damaged archive).
Every run here is quiet (no main dialog), so captions carry the title.
"""

import os
import struct
import subprocess
import zipfile
from pathlib import Path

from harness import EXIT_CANCELLED, EXIT_DAMAGED, IDCANCEL, IDOK, IN_GUEST, MESSAGES, E2ECase, winpath
from harness import NAME_LABEL, RETRY, SKIP, SKIP_ALL, TEXT_LABEL
from zipcraft import CD_CRC, CD_USIZE, ZipPatch, zip_entries

TITLE = "E2E Damage"
ERROR_CAPTION = TITLE + " - Error"
TEXT = b"Some text that deflates well, repeated. " * 2000


def summary(extracted, skipped, size):
    """The summary's counts; the folder follows them (assert_summary)."""
    skipped_line = MESSAGES[41] % skipped if skipped else ""
    return MESSAGES[42] % (extracted, skipped_line, "{:,}".format(size))


class DamageCases(E2ECase):

    def run_quietly(self, archive, dest, **options):
        dest.mkdir(parents=True, exist_ok=True)
        self.dest = dest
        # sfxpack refuses these archives; the stub must still cope with them.
        exe = self.pack(archive, title=TITLE, no_dialog=True, folder=winpath(dest), no_check=True, **options)
        return self.run_exe(exe)

    def answer_report(self, session, name, row, button, system_text=False):
        """The error dialog for entry `name` with message `row` and no
        Retry (nothing a retry could mend); clicks `button`."""
        dialog = session.wait_window(ERROR_CAPTION)
        self.assertEqual(dialog.text(NAME_LABEL), name, dialog.describe())
        if system_text:
            self.assertTrue(dialog.text(TEXT_LABEL).startswith(MESSAGES[row]), dialog.describe())
        else:
            self.assertEqual(dialog.text(TEXT_LABEL), MESSAGES[row], dialog.describe())
        self.assertFalse(dialog.control(RETRY).enabled, dialog.describe())
        self.assertEqual(dialog.default_id, SKIP, dialog.describe())
        dialog.click(button)
        session.wait_gone(dialog)

    def assert_summary(self, session, text):
        if text != MESSAGES[40]:
            text += MESSAGES[69] + winpath(self.dest)
        box = session.wait_window(TITLE)
        self.assert_message_box(box, text, TITLE, "information")
        box.click(IDOK)

    def assert_files(self, dest, names):
        self.assertEqual(sorted(p.relative_to(dest).as_posix() for p in dest.rglob("*")
                                if p.is_file()), sorted(names))

    def test_corrupted_entry_is_skipped(self):
        # The middle entry's first block claims type 3: damaged data, named,
        # Skip; the entries around it extract and the run still succeeds.
        archive = zip_entries(self.tmp / "input.zip", [
            ("first.txt", TEXT), ("broken.txt", TEXT), ("last.txt", TEXT[:1000])],
            zipfile.ZIP_DEFLATED)
        patch = ZipPatch(archive)
        patch.break_deflate_block("broken.txt")
        patch.save(archive)
        dest = self.tmp / "dest"
        session = self.run_quietly(archive, dest, summary=True)
        self.answer_report(session, "broken.txt", 18, SKIP)
        self.assert_summary(session, summary(2, 1, len(TEXT) + 1000))
        self.assertEqual(session.exit_code(), 0)
        self.assert_files(dest, ["first.txt", "last.txt"])
        self.assertEqual((dest / "first.txt").read_bytes(), TEXT)

    def broken_archive(self, names):
        archive = zip_entries(self.tmp / "input.zip", [(name, TEXT) for name in names], zipfile.ZIP_DEFLATED)
        patch = ZipPatch(archive)
        patch.break_deflate_block(names[-1])
        return patch.save(archive)

    def test_nothing_extracted_summary(self):
        # The only entry is damaged and skipped: the summary says so in its
        # own words, and the run still counts as done.
        dest = self.tmp / "dest"
        session = self.run_quietly(self.broken_archive(["only.txt"]), dest, summary=True)
        self.answer_report(session, "only.txt", 18, SKIP)
        self.assert_summary(session, MESSAGES[40])
        self.assertEqual(session.exit_code(), 0)
        self.assert_files(dest, [])

    def test_failed_quiet_run_removes_its_temporary_folder(self):
        # Cancel on a damaged entry ends the run as cancelled; the temporary folder
        # marked for deletion goes all the same, the file before it with it.
        dest = self.tmp / "dest"
        archive = self.broken_archive(["sub/first.txt", "broken.txt"])
        session = self.run_quietly(archive, dest, temp_folder=True, delete_temp=True)
        dialog = session.wait_window(ERROR_CAPTION)
        self.assertTrue(dialog.text(NAME_LABEL).endswith("broken.txt"), dialog.describe())
        dialog.click(IDCANCEL)
        session.wait_gone(dialog)
        self.assertEqual(session.exit_code(windows=False), EXIT_CANCELLED)
        self.assertEqual(list(dest.iterdir()), [])

    def test_refused_entries_and_skip_all(self):
        # Real encryption from Info-ZIP, then entries added by zipfile: a
        # bzip2 entry (method 12), two with a wrong CRC and a deflated one
        # with a damaged block.  Skip All on the first CRC error silences
        # every later report of damaged data, CRC or deflate alike.
        archive = self.tmp / "input.zip"
        secret = self.make_files("plain", {"secret.txt": "password protected"}) / "secret.txt"
        subprocess.run(["zip", "-q", "-j", "-P", "pw", str(archive), str(secret)], check=True)
        with zipfile.ZipFile(archive, "a") as z:
            z.writestr("ok1.txt", b"first good entry")
            z.writestr("crc1.txt", b"checked and found wrong")
            z.writestr("packed.txt", TEXT, zipfile.ZIP_BZIP2)
            z.writestr("crc2.txt", b"wrong as well")
            z.writestr("broken.txt", TEXT, zipfile.ZIP_DEFLATED)
            z.writestr("ok2.txt", b"last good entry")
        patch = ZipPatch(archive)
        patch.break_crc("crc1.txt")
        patch.break_crc("crc2.txt")
        patch.break_deflate_block("broken.txt")
        patch.save(archive)

        dest = self.tmp / "dest"
        session = self.run_quietly(archive, dest, summary=True)
        self.answer_report(session, "secret.txt", 60, SKIP)
        self.answer_report(session, "crc1.txt", 25, SKIP_ALL)
        self.answer_report(session, "packed.txt", 24, SKIP)
        good = len(b"first good entry") + len(b"last good entry")
        self.assert_summary(session, summary(2, 5, good))
        self.assertEqual(session.exit_code(), 0)
        self.assert_files(dest, ["ok1.txt", "ok2.txt"])

    def test_damaged_directory_ends_the_run(self):
        # The free-space check walks the whole directory before anything is
        # extracted, so nothing lands on disk.
        archive = zip_entries(self.tmp / "input.zip", [
            ("a.txt", "one"), ("b.txt", "two"), ("c.txt", "three")])

        def last_header_missing(patch):
            patch.drop_last_central_header()

        def offset_past_the_end(patch):
            patch.set_directory_offset(len(patch.data) + 1000)

        for change in (last_header_missing, offset_past_the_end):
            with self.subTest(change.__name__):
                patch = ZipPatch(archive)
                change(patch)
                damaged = patch.save(self.tmp / (change.__name__ + ".zip"))
                dest = self.tmp / change.__name__
                session = self.run_quietly(damaged, dest)
                box = session.wait_window()
                self.assert_error_box(box, 18, caption=ERROR_CAPTION)
                box.click(IDOK)
                self.assertEqual(session.exit_code(), EXIT_DAMAGED)
                self.assertEqual(list(dest.iterdir()), [])

    def test_names_outside_the_target_are_refused(self):
        # The target lies two folders deep, so each climbing name would land
        # in a folder the case can watch; C: is the prefix's drive_c.
        climbing = ["../x.txt", "C:/x.txt", "a/../../x.txt", "..\\y.txt", "\\lead.txt",
                    "sub/..\\..\\z.txt"]
        entries = ([("good/first.txt", "1")] + [(name, "escaped") for name in climbing]
                   + [("/rooted.txt", "2"), ("good/crc.txt", "?"), ("good/last.txt", "3")])
        archive = zip_entries(self.tmp / "input.zip", entries)
        # A refused name is a name the system would not take, not damaged
        # data: its Skip All leaves a CRC error to be reported.
        patch = ZipPatch(archive)
        patch.break_crc("good/crc.txt")
        patch.save(archive)
        base = self.tmp / "base"
        dest = base / "inner" / "dest"
        session = self.run_quietly(archive, dest, summary=True)
        self.answer_report(session, "../x.txt", 30, SKIP, system_text=True)
        self.answer_report(session, "C:/x.txt", 30, SKIP_ALL, system_text=True)
        self.answer_report(session, "good\\crc.txt", 25, SKIP)
        self.assert_summary(session, summary(3, len(climbing) + 1, 3))
        self.assertEqual(session.exit_code(), 0)
        # A single leading slash is dropped: that name stays inside.
        self.assert_files(dest, ["good/first.txt", "good/last.txt", "rooted.txt"])
        self.assertEqual(sorted(p.relative_to(base).as_posix() for p in base.rglob("*")),
                         ["inner", "inner/dest", "inner/dest/good", "inner/dest/good/first.txt",
                          "inner/dest/good/last.txt", "inner/dest/rooted.txt"])
        self.assertEqual([p.name for p in self.tmp.iterdir() if p.suffix == ".txt"], [])
        # The guest's prefix is out of the host's sight; the reports above
        # show the refusal there.
        if os.environ.get("WINEPREFIX") and not IN_GUEST:
            self.assertFalse((Path(os.environ["WINEPREFIX"]) / "drive_c" / "x.txt").exists())

    def test_device_names_and_zero_bytes_are_refused(self):
        # Each of these would reach a device (the data thrown away or sent to
        # a port) or, cut at its zero byte, land on another name; even with
        # the overwrite-all flag none may be opened.
        devices = ["NUL", "nul.", "docs/nul.txt", "COM1", "LPT1.txt", "sub/aux.log", "PRN", "CONOUT$"]
        zeroed = {"..\\#x.txt": "..\\\0x.txt", "shown.txt#hidden.exe": "shown.txt\0hidden.exe"}
        entries = ([("good/first.txt", "1")] + [(name, "device") for name in devices]
                   + [(name, "zero") for name in zeroed] + [("good/last.txt", "3")])
        archive = zip_entries(self.tmp / "input.zip", entries)
        data = archive.read_bytes()
        for placeholder, name in zeroed.items():
            data = data.replace(placeholder.encode(), name.encode())
        archive.write_bytes(data)
        base = self.tmp / "base"
        dest = base / "dest"
        session = self.run_quietly(archive, dest, summary=True, overwrite_all=True)
        self.answer_report(session, "NUL", 30, SKIP, system_text=True)
        self.answer_report(session, "nul.", 30, SKIP_ALL, system_text=True)
        self.assert_summary(session, summary(2, len(devices) + len(zeroed), 2))
        self.assertEqual(session.exit_code(), 0)
        self.assertEqual(sorted(p.relative_to(base).as_posix() for p in base.rglob("*")),
                         ["dest", "dest/good", "dest/good/first.txt", "dest/good/last.txt"])

    def test_entry_producing_more_than_it_declares(self):
        # Both entries carry the CRC of all their data, but declare only a
        # thousand bytes: the decoder's output and the stored copy are cut
        # off as damaged data before the excess reaches the disk.
        big = b"x" * (4 << 20)
        deflated = zip_entries(self.tmp / "deflated.zip", [("bomb.txt", big), ("after.txt", "ok")],
                               zipfile.ZIP_DEFLATED)
        stored = zip_entries(self.tmp / "stored.zip", [("bomb.txt", big), ("after.txt", "ok")])
        for archive in (deflated, stored):
            with self.subTest(archive=archive.name):
                patch = ZipPatch(archive)
                patch.set_central("bomb.txt", 24, 1000, width=4)
                patch.save(archive)
                dest = self.tmp / archive.stem
                session = self.run_quietly(archive, dest, summary=True)
                self.answer_report(session, "bomb.txt", 18, SKIP)
                self.assert_summary(session, summary(1, 1, 2))
                self.assertEqual(session.exit_code(), 0)
                self.assert_files(dest, ["after.txt"])

    def test_entries_producing_less_than_they_declare(self):
        # Each entry's CRC is that of the bytes it holds, yet the output
        # falls short of what it declares: an entry without data that
        # declares 1,024 bytes, one without data whose CRC is not that of
        # nothing, a stored and a deflated entry that hold 10 of 100,000
        # bytes.  Each is damaged data, named and skipped, and leaves no
        # file; the entries around them extract.
        short = b"0123456789"
        archive = zip_entries(self.tmp / "input.zip", [
            ("first.txt", "1"), ("hollow.txt", b""), ("crc only.txt", b""), ("stored.txt", short)])
        with zipfile.ZipFile(archive, "a") as z:
            z.writestr("deflated.txt", short, zipfile.ZIP_DEFLATED)
            z.writestr("last.txt", "3")
        patch = ZipPatch(archive)
        patch.set_central("hollow.txt", CD_USIZE, 1024, width=4)
        patch.set_central("hollow.txt", CD_CRC, 0x2144DF1C, width=4)
        patch.set_central("crc only.txt", CD_CRC, 0x2144DF1C, width=4)
        patch.set_central("stored.txt", CD_USIZE, 100000, width=4)
        patch.set_central("deflated.txt", CD_USIZE, 100000, width=4)
        self.assertGreater(patch.entry("deflated.txt").compressed_size, 0)
        patch.save(archive)
        dest = self.tmp / "dest"
        session = self.run_quietly(archive, dest, summary=True)
        for name, row in (("hollow.txt", 18), ("crc only.txt", 25), ("stored.txt", 18), ("deflated.txt", 18)):
            self.answer_report(session, name, row, SKIP)
        self.assert_summary(session, summary(2, 4, 2))
        self.assertEqual(session.exit_code(), 0)
        self.assert_files(dest, ["first.txt", "last.txt"])

    def test_folder_name_on_data(self):
        # A name ending in a slash on an entry that declares bytes: a folder
        # would drop them, so it is damaged data, named without its slash;
        # a file below that name still finds its folder.
        archive = zip_entries(self.tmp / "input.zip", [
            ("first.txt", "1"), ("docs_", b"bytes a folder would drop"), ("docs/inner.txt", "2")])
        patch = ZipPatch(archive)
        patch.rename("docs_", b"docs/")
        patch.save(archive)
        dest = self.tmp / "dest"
        session = self.run_quietly(archive, dest, summary=True)
        self.answer_report(session, "docs", 18, SKIP)
        self.assert_summary(session, summary(2, 1, 2))
        self.assertEqual(session.exit_code(), 0)
        self.assert_files(dest, ["docs/inner.txt", "first.txt"])

    def test_entries_the_end_record_does_not_count(self):
        # An end record counting 2 of 3 entries: the third, which follows
        # within the directory's stated size, is extracted too, and the
        # free-space walk counts it alike (the summary's size).
        archive = zip_entries(self.tmp / "input.zip", [("a.txt", "one"), ("b.txt", "two"),
                                                        ("c.txt", "three")])
        patch = ZipPatch(archive)
        end = patch.data.rfind(b"PK\x05\x06")
        struct.pack_into("<HH", patch.data, end + 8, 2, 2)
        patch.save(archive)
        dest = self.tmp / "dest"
        session = self.run_quietly(archive, dest, summary=True)
        self.assert_summary(session, summary(3, 0, 11))
        self.assertEqual(session.exit_code(), 0)
        self.assert_files(dest, ["a.txt", "b.txt", "c.txt"])
