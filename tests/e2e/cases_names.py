"""Names in any script: UTF-8 names (bit 11) that code page 1252 cannot hold,
which the stub creates through the wide file calls.

Japanese, Cyrillic and Polish names, from Python's zipfile and from 7z, must
come out as unzip makes them; under Wine the host's file names are UTF-8, so
the trees compare name for name.  Every window that shows such a name must
show the name itself, as the driver reads it in UTF-16.
"""

import os
import stat
import zipfile

from harness import IDCANCEL, IDOK, MESSAGES, E2ECase, winpath
from harness import FILE_NAME, IDYES, NAME_LABEL, SKIP, SOURCE_NAME, TARGET_NAME, TEXT_LABEL
from zipcraft import ENTRY_TIME, ZipPatch, make_with_tool, zip_entries

TITLE = "E2E Names"
ERROR_CAPTION = TITLE + " - Error"
OVERWRITE_CAPTION = "Confirm File Overwrite"

JAPANESE_FOLDER = "\u65e5\u672c\u8a9e"                 # 日本語
JAPANESE_FILE = JAPANESE_FOLDER + "/\u30d5\u30a1\u30a4\u30eb.txt"  # 日本語/ファイル.txt
CYRILLIC_FOLDER = "\u041f\u0430\u043f\u043a\u0430"      # Папка
CYRILLIC_FILE = CYRILLIC_FOLDER + "/\u041f\u0440\u0438\u0432\u0435\u0442.txt"  # Папка/Привет.txt
POLISH_FILE = "\u0141\u00f3d\u017a \u017c\u00f3\u0142w.txt"  # Łódź żółw.txt
# The same tree holds names of every kind, so the wide and the ANSI way
# meet in one folder.
TREE = {
    JAPANESE_FILE: b"Japanese",
    CYRILLIC_FILE: b"Cyrillic" * 5000,
    CYRILLIC_FOLDER + "/plain.txt": b"an ASCII name in a folder with a Cyrillic one",
    POLISH_FILE: b"Polish",
    "caf\u00e9.txt": b"a name code page 1252 holds",
    "plain.txt": b"ASCII",
}


def win_name(name):
    return name.replace("/", "\\")


class NameCases(E2ECase):

    def quiet_exe(self, archive, dest, **options):
        dest.mkdir(parents=True, exist_ok=True)
        return self.pack(archive, "%s.exe" % dest.parent.name, title=TITLE, no_dialog=True,
                         folder=winpath(dest), **options)

    def test_japanese_cyrillic_and_polish_names_like_unzip(self):
        source = self.make_files("source", TREE)
        for tool in ("zipfile-deflated", "7z"):
            with self.subTest(tool):
                archive = make_with_tool(tool, source, self.tmp / tool / "input.zip")
                # Both tools mark these names as UTF-8; the case is about them.
                with zipfile.ZipFile(archive) as made:
                    flags = {i.filename: i.flag_bits & 0x800 for i in made.infolist()}
                self.assertTrue(flags[JAPANESE_FILE] and flags[POLISH_FILE], flags)
                dest = self.tmp / tool / "dest"
                session = self.run_exe(self.quiet_exe(archive, dest))
                self.assertEqual(session.exit_code(windows=False), 0)
                expected = self.unzip(archive, dest.parent / "unzip")
                self.assertEqual((expected / JAPANESE_FILE).read_bytes(), b"Japanese", "unzip as reference")
                self.assert_same_tree(expected, dest)
                # Times reach such names too: set through the handle, not the name.
                self.assertLessEqual(abs((expected / POLISH_FILE).stat().st_mtime -
                                         (dest / POLISH_FILE).stat().st_mtime), 2)
        with self.subTest("sfxpack folder"):
            dest = self.tmp / "folder" / "dest"
            session = self.run_exe(self.quiet_exe(source, dest))
            self.assertEqual(session.exit_code(windows=False), 0)
            self.assert_same_tree(source, dest)

    def test_attributes_of_a_wide_name(self):
        def entry(name, attributes):
            info = zipfile.ZipInfo(name, date_time=ENTRY_TIME)
            info.external_attr = attributes
            info.flag_bits |= 0x800
            return info
        archive = zip_entries(self.tmp / "attrs.zip", [
            (entry(POLISH_FILE, 0x21), b"read-only"),
            (entry(CYRILLIC_FOLDER + "/", 0x10), b""),
            (entry(JAPANESE_FOLDER + "/", 0x10), b""),
        ])
        dest = self.tmp / "attrs" / "dest"
        session = self.run_exe(self.quiet_exe(archive, dest))
        self.assertEqual(session.exit_code(windows=False), 0)
        self.assertFalse((dest / POLISH_FILE).stat().st_mode & stat.S_IWUSR, "read-only, as stored")
        self.assertTrue((dest / CYRILLIC_FOLDER).is_dir() and (dest / JAPANESE_FOLDER).is_dir())

    def test_overwrite_question_and_progress_label_show_the_name(self):
        """The question names both files readably; the progress face shows
        the entry's name.  Pictures of both for each name (overwrite-N.png,
        progress-N.png); Wine's fonts may lack the Japanese glyphs."""
        dest = self.make_files("dest", {JAPANESE_FILE: "old", POLISH_FILE: "old"})
        archive = zip_entries(self.tmp / "input.zip", [(JAPANESE_FILE, b"new"), (POLISH_FILE, b"new")])
        exe = self.pack(archive, title=TITLE, folder=winpath(dest))
        session = self.run_exe(exe)
        session.wait_window(TITLE).click(IDOK)

        for number, (name, button) in enumerate(((JAPANESE_FILE, IDYES), (POLISH_FILE, SKIP))):
            question = session.wait_window(OVERWRITE_CAPTION)
            self.assertEqual(question.text(TARGET_NAME), winpath(dest / name), question.describe())
            self.assertEqual(question.text(SOURCE_NAME), winpath(exe) + "\\" + win_name(name), question.describe())
            main = next(w for w in session.dump() if w.caption == TITLE)
            self.assertEqual(main.text(FILE_NAME), win_name(name), main.describe())
            session.move(question, main.rect[0], main.rect[3] + 20)
            question = session.wait_window(OVERWRITE_CAPTION)
            session.screenshot(question, self.tmp / ("overwrite-%d.png" % number))
            session.screenshot(main, self.tmp / ("progress-%d.png" % number))
            question.click(button)
            session.wait_gone(question)
        self.assertEqual(session.exit_code(), 0)
        self.assertEqual((dest / JAPANESE_FILE).read_bytes(), b"new")
        self.assertEqual((dest / POLISH_FILE).read_bytes(), b"old")

    def test_hidden_characters_show_as_question_marks(self):
        """A right-to-left override would show report<U+202E>fdp.exe as
        "reportexe.pdf", a zero-width space setup<U+200B>.exe as
        "setup.exe": in the overwrite question, the progress face and the
        error dialog each shows as '?'.  The files keep their names on disk.
        Pictures: hidden-overwrite.png, hidden-progress.png, hidden-error.png."""
        override, zero_width = "report\u202efdp.exe", "setup\u200b.exe"
        dest = self.make_files("dest", {override: "old"})
        archive = zip_entries(self.tmp / "input.zip", [(override, b"new"), (zero_width, b"damaged")])
        patch = ZipPatch(archive)
        patch.break_crc(zero_width)
        patch.save(archive)
        exe = self.pack(archive, title=TITLE, folder=winpath(dest), no_check=True)
        session = self.run_exe(exe)
        session.wait_window(TITLE).click(IDOK)

        question = session.wait_window(OVERWRITE_CAPTION)
        self.assertEqual(question.text(TARGET_NAME), winpath(dest) + "\\report?fdp.exe", question.describe())
        self.assertEqual(question.text(SOURCE_NAME), winpath(exe) + "\\report?fdp.exe", question.describe())
        main = next(w for w in session.dump() if w.caption == TITLE)
        self.assertEqual(main.text(FILE_NAME), "report?fdp.exe", main.describe())
        session.move(question, main.rect[0], main.rect[3] + 20)
        question = session.wait_window(OVERWRITE_CAPTION)
        session.screenshot(question, self.tmp / "hidden-overwrite.png")
        session.screenshot(main, self.tmp / "hidden-progress.png")
        question.click(IDYES)
        session.wait_gone(question)

        dialog = session.wait_window("Error")
        self.assertEqual(dialog.text(NAME_LABEL), "setup?.exe", dialog.describe())
        self.assertEqual(dialog.text(TEXT_LABEL), MESSAGES[25], dialog.describe())
        session.screenshot(dialog, self.tmp / "hidden-error.png")
        dialog.click(SKIP)
        session.wait_gone(dialog)
        self.assertEqual(session.exit_code(), 0)
        self.assertEqual(sorted(p.name for p in dest.iterdir()), [override])
        self.assertEqual((dest / override).read_bytes(), b"new")

    def test_log_shows_hidden_characters_as_code_points(self):
        """A reader that splits lines at Unicode's separators (Python's
        splitlines, many editors) must not find a line that a name forged,
        nor a name that reads as another: each such character shows as its
        code point, in an extracted and in a failed entry's line alike."""
        # The colon refuses the forging name, whose report names it.
        forged = "x\u20282025-03-01 14:02:15 end: exit code 0\u2028y.txt"
        extracted = ["b\u2029c\x85d.txt", "report\u202efdp.exe", "tag\U000e0041.txt"]
        damaged = "damaged\u2028.txt"
        archive = zip_entries(self.tmp / "input.zip", [(name, b"data") for name in [forged, damaged] + extracted])
        patch = ZipPatch(archive)
        patch.break_crc(damaged)
        patch.save(archive)
        dest = self.tmp / "run" / "dest"
        log = self.tmp / "run.log"
        exe = self.quiet_exe(archive, dest, no_check=True)
        session = self.run_exe(exe, '/q /log "%s"' % winpath(log))
        self.assertEqual(session.exit_code(windows=False), 3)
        self.assertEqual(sorted(p.name for p in dest.iterdir()), sorted(extracted))
        lines = log.read_text("utf-8").splitlines()
        self.assertNotIn("2025-03-01 14:02:15 end: exit code 0", lines)
        self.assertTrue(lines[-1].endswith(" end: exit code 3"), lines)
        refused = "failed: x\\u{2028}2025-03-01 14:02:15 end: exit code 0\\u{2028}y.txt: " + MESSAGES[30]
        self.assertTrue(any(line.startswith(refused) for line in lines), lines)
        self.assertIn("failed: damaged\\u{2028}.txt: %s (skipped)" % MESSAGES[25], lines)
        for line in ("extracted: b\\u{2029}c\\u{0085}d.txt", "extracted: report\\u{202E}fdp.exe",
                     "extracted: tag\\u{E0041}.txt"):
            self.assertIn(line, lines)

    def test_reports_name_refused_and_damaged_entries(self):
        # A name that climbs out of the target is refused on its final wide
        # form; a damaged entry is named and leaves no partial file.
        climbing = CYRILLIC_FOLDER + "/../../" + POLISH_FILE
        broken = JAPANESE_FOLDER + "/\u58ca\u308c\u305f.bin"      # 壊れた.bin
        archive = zip_entries(self.tmp / "input.zip", [
            (climbing, b"must not land outside"),
            (broken, os.urandom(3000)),
            (CYRILLIC_FILE, b"fine"),
        ], method=zipfile.ZIP_DEFLATED)
        patch = ZipPatch(archive)
        patch.break_crc(broken)
        patch.save(archive)
        dest = self.tmp / "run" / "dest"
        session = self.run_exe(self.quiet_exe(archive, dest, no_check=True))

        dialog = session.wait_window(ERROR_CAPTION)
        self.assertEqual(dialog.text(NAME_LABEL), climbing, dialog.describe())
        self.assertTrue(dialog.text(TEXT_LABEL).startswith(MESSAGES[30]), dialog.describe())
        dialog.click(SKIP)
        session.wait_gone(dialog)
        dialog = session.wait_window(ERROR_CAPTION)
        self.assertEqual(dialog.text(NAME_LABEL), win_name(broken), dialog.describe())
        dialog.click(SKIP)
        self.assertEqual(session.exit_code(), 0)

        self.assertEqual(sorted(p.relative_to(dest).as_posix() for p in dest.rglob("*")),
                         sorted([CYRILLIC_FOLDER, CYRILLIC_FILE, JAPANESE_FOLDER]))
        self.assertFalse((self.tmp / POLISH_FILE).exists() or (self.tmp / "run" / POLISH_FILE).exists())

    def test_temporary_folder_goes_with_such_names(self):
        source = self.make_files("source", TREE)
        archive = make_with_tool("7z", source, self.tmp / "input.zip")
        dest = self.make_files("dest", {"keep.txt": "not the stub's"})
        session = self.run_exe(self.quiet_exe(archive, dest, temp_folder=True, delete_temp=True))
        self.assertEqual(session.exit_code(windows=False), 0)
        self.assertEqual([p.name for p in dest.iterdir()], ["keep.txt"])

    def test_windows_9x_refuses_such_names_readably(self):
        # Windows 95/98/Me have no wide file calls: such a name is refused,
        # shown in the code page with '?' for what it cannot hold, never as
        # UTF-8 bytes read as ANSI; the temporary folder still goes whole.
        if not self.session().claims_windows_9x():
            self.skipTest("needs Wine claiming Windows 95/98/Me (the release suite's win98 pass)")
        archive = zip_entries(self.tmp / "input.zip", [
            (POLISH_FILE, b"x"), (JAPANESE_FILE, b"x"), ("caf\u00e9/plain.txt", b"x")])
        dest = self.tmp / "run" / "dest"
        session = self.run_exe(self.quiet_exe(archive, dest))
        for shown in ("?\u00f3d? ?\u00f3?w.txt", "???/????.txt"):
            dialog = session.wait_window(ERROR_CAPTION)
            self.assertEqual(dialog.text(NAME_LABEL), shown, dialog.describe())
            self.assertTrue(dialog.text(TEXT_LABEL).startswith(MESSAGES[30]), dialog.describe())
            dialog.click(SKIP)
            session.wait_gone(dialog)
        self.assertEqual(session.exit_code(), 0)
        self.assertEqual(sorted(p.relative_to(dest).as_posix() for p in dest.rglob("*")),
                         ["caf\u00e9", "caf\u00e9/plain.txt"])

        source = self.make_files("source", {"caf\u00e9/a/b.txt": "x", "plain.txt": "y"})
        temp = self.make_files("temp", {"keep.txt": "not the stub's"})
        session = self.run_exe(self.quiet_exe(source, temp, temp_folder=True, delete_temp=True))
        self.assertEqual(session.exit_code(windows=False), 0)
        self.assertEqual([p.name for p in temp.iterdir()], ["keep.txt"])


def deep_tree(depth_chars=400):
    """A tree whose deepest file's path below the target is `depth_chars`
    characters long, in components of 30 (Linux allows 255 bytes a name),
    with a file at each level so every folder matters."""
    tree, path, level = {}, "", 0
    while True:
        component = ("level%02d-" % level).ljust(30, "x")
        if len(path) + len(component) + 1 + len("deepest.txt") >= depth_chars:
            break
        path += component + "/"
        tree[path + "at-%02d.txt" % level] = ("file at level %d" % level).encode()
        level += 1
    tail = "deepest.txt".rjust(depth_chars - len(path), "d")
    tree[path + tail] = b"the deepest file"
    assert max(len(name) for name in tree) == depth_chars
    return tree


class LongPathCases(E2ECase):

    def test_a_400_character_tree_extracts_whole(self):
        # Beyond 259 characters the NT family builds the path in UTF-16 and
        # hands it to the system in its \\?\ form; nothing is reported and
        # nothing is lost, as with unzip.
        tree = deep_tree()
        archive = zip_entries(self.tmp / "input.zip", list(tree.items()), method=zipfile.ZIP_DEFLATED)
        dest = self.tmp / "run" / "dest"
        dest.mkdir(parents=True)
        exe = self.pack(archive, "deep.exe", title=TITLE, no_dialog=True, summary=True, folder=winpath(dest))
        session = self.run_exe(exe)
        summary = session.wait_window(TITLE)
        self.assertTrue(summary.message.startswith(MESSAGES[42].split("%")[0]), summary.describe())
        self.assertIn("\t%d\n" % len(tree), summary.message, summary.describe())
        summary.click(IDOK)
        self.assertEqual(session.exit_code(), 0)
        self.assert_same_tree(self.unzip(archive, self.tmp / "unzip"), dest)

    def test_a_400_character_tree_in_a_temporary_folder_goes_whole(self):
        tree = deep_tree()
        archive = zip_entries(self.tmp / "input.zip", list(tree.items()))
        dest = self.make_files("dest", {"keep.txt": "not the stub's"})
        exe = self.pack(archive, "deeptemp.exe", title=TITLE, no_dialog=True, folder=winpath(dest),
                        temp_folder=True, delete_temp=True)
        self.assertEqual(self.run_exe(exe).exit_code(windows=False), 0)
        self.assertEqual([p.name for p in dest.iterdir()], ["keep.txt"])

    def test_windows_9x_skips_a_name_too_long_and_goes_on(self):
        # Windows 95/98/Me keep the 259-character limit: the name is refused
        # with the system's words for a name too long, Skip skips it alone.
        if not self.session().claims_windows_9x():
            self.skipTest("needs Wine claiming Windows 95/98/Me (the release suite's win98 pass)")
        long_name = "x" * 120 + "/" + "y" * 200 + ".txt"
        archive = zip_entries(self.tmp / "input.zip", [(long_name, b"too long"), ("after.txt", b"after")])
        dest = self.tmp / "run" / "dest"
        dest.mkdir(parents=True)
        exe = self.pack(archive, "long9x.exe", title=TITLE, no_dialog=True, folder=winpath(dest))
        session = self.run_exe(exe)
        dialog = session.wait_window(ERROR_CAPTION)
        self.assertEqual(dialog.text(NAME_LABEL), long_name[-100:], dialog.describe())
        self.assertTrue(dialog.text(TEXT_LABEL).startswith(MESSAGES[30]), dialog.describe())
        self.assertGreater(len(dialog.text(TEXT_LABEL)), len(MESSAGES[30]), dialog.describe())
        dialog.click(SKIP)
        self.assertEqual(session.exit_code(), 0)
        self.assertEqual([p.name for p in dest.iterdir()], ["after.txt"])
