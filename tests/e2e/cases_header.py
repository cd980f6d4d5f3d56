"""The appended data: finding and checking the header behind the stub.

Broken images are made by patching a packed one through peimage.Image,
which locates the header with its own reading of the executable headers.
"""

from harness import EXIT_CANCELLED, EXIT_DAMAGED, FOLDER_EDIT, IDNO, IDYES, MESSAGES, E2ECase, winpath
from peimage import Image

TITLE = "Hello Setup"


class HeaderCases(E2ECase):

    def patched(self, name, change, **options):
        """A packed example, changed by `change(image)` and saved as `name`."""
        image = Image.load(self.pack_hello(title=TITLE, **options))
        change(image)
        return image.save(self.tmp / name)

    def assert_accepted(self, exe, title=TITLE):
        """The archive was opened: the main dialog appears with the title."""
        session = self.run_exe(exe)
        dialog = session.wait_window()
        self.assert_main_dialog(dialog, title)
        self.close_main_dialog(session, dialog)

    def test_no_appended_data(self):
        self.assert_error_exit(self.run_exe(self.stub_copy()), 10, EXIT_DAMAGED)

    def test_wrong_magic(self):
        def damage(image):
            image.data[image.overlay] ^= 0xFF
        self.assert_error_exit(self.run_exe(self.patched("magic.exe", damage)), 11, EXIT_DAMAGED)

    def test_end_record_bounds(self):
        # sfxpack's archive has no comment: its end record ends exactly at
        # the end of the file, the last position the check allows.
        image = Image.load(self.pack_hello(title=TITLE))
        self.assertEqual(image.end_record_end(), len(image.data))
        self.assert_accepted(image.save(self.tmp / "exact.exe"))
        image.set("endRecordOffset", image.get("endRecordOffset") + 1)
        self.assert_error_exit(self.run_exe(image.save(self.tmp / "past.exe")), 10, EXIT_DAMAGED)

    def test_title_cut_to_255_characters(self):
        title = "".join(chr(ord("A") + i % 26) for i in range(300))
        self.assert_accepted(self.pack_hello(title=title), title[:255])

    def test_text_outside_the_file_is_refused(self):
        def beyond_end(field):
            def change(image):
                image.set(field, 0x7FFF)
                self.assertGreater(image.overlay + 0x7FFF, len(image.data))
            return change

        def unterminated_title(image):
            # Bytes after the end record are allowed; the title now starts
            # in them and no zero follows before the end of the file.
            image.data += b"no terminator"
            image.set("titleOffset", len(image.data) - 5 - image.overlay)

        for name, change in (("title", beyond_end("titleOffset")),
                             ("folder", beyond_end("folderOffset")),
                             ("unterminated", unterminated_title)):
            with self.subTest(name):
                exe = self.patched(name + ".exe", change)
                self.assert_error_exit(self.run_exe(exe), 10, EXIT_DAMAGED)

    def test_environment_variable_base(self):
        # Quiet mode is asked for.  With the variable set, its value is the
        # base: the folder in it does not exist yet, so the first window is
        # the question whether to create it (answered No).  Without the
        # variable the base falls back to the current directory and safe
        # mode is on, so the main dialog shows that folder instead.
        exe = self.pack_hello(title=TITLE, no_dialog=True, base="env:SFX_E2E_BASE",
                              folder="hello")
        base = self.make_files("base", {})
        with self.subTest("variable set"):
            session = self.run_exe(exe, env={"SFX_E2E_BASE": winpath(base)})
            question = session.wait_window()
            self.assert_message_box(question, MESSAGES[37], TITLE, "question",
                                    {IDYES: "&Yes", IDNO: "&No"})
            question.click(IDNO)
            self.assertEqual(session.exit_code(), EXIT_CANCELLED)
            self.assertFalse((base / "hello").exists())
        with self.subTest("variable missing"):
            session = self.run_exe(exe, env={"SFX_E2E_BASE": None})
            dialog = session.wait_window()
            self.assert_main_dialog(dialog, TITLE)
            self.assertEqual(dialog.text(FOLDER_EDIT), winpath(self.tmp) + "\\hello")
            self.close_main_dialog(session, dialog)
