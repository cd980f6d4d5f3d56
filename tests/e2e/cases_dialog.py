"""The main dialog's own controls: the folder browser and the about area."""

import os

from harness import EXIT_CANCELLED, FOLDER_EDIT, IDCANCEL, MESSAGES, E2ECase, winpath
from harness import ABOUT_BUTTON, ABOUT_TEXT, BROWSE_BUTTON

TITLE = "E2E Dialog"


class DialogCases(E2ECase):

    def open_dialog(self, **options):
        exe = self.pack_hello(title=TITLE, folder=winpath(self.tmp), **options)
        session = self.run_exe(exe)
        return session, session.wait_window(TITLE)

    def test_folder_browser_opens_and_cancel_keeps_the_folder(self):
        session, dialog = self.open_dialog()
        dialog.click(BROWSE_BUTTON)
        browser = session.wait_window(MESSAGES[43])
        self.assertIn(MESSAGES[44], [c.text for c in browser.controls], browser.describe())
        browser.click(IDCANCEL)
        session.wait_gone(browser)
        dialog = session.wait_window(TITLE)
        self.assertEqual(dialog.text(FOLDER_EDIT), winpath(self.tmp))
        dialog.click(IDCANCEL)
        self.assertEqual(session.exit_code(), EXIT_CANCELLED)

    def test_about_area_expands_and_collapses(self):
        session, dialog = self.open_dialog(about="All about this archive.")
        collapsed = dialog.size
        self.assertEqual(dialog.text(ABOUT_BUTTON), MESSAGES[52])
        dialog.click(ABOUT_BUTTON)
        expanded = session.wait_window(TITLE)
        self.assertEqual(expanded.text(ABOUT_BUTTON), MESSAGES[53])
        self.assertEqual(expanded.text(ABOUT_TEXT), "All about this archive.")
        self.assertGreater(expanded.size[1], collapsed[1])
        self.assertEqual(expanded.rect[:2], dialog.rect[:2], "the top-left corner stays")
        expanded.click(ABOUT_BUTTON)
        again = session.wait_window(TITLE)
        self.assertEqual(again.size, collapsed)
        self.assertEqual(again.text(ABOUT_BUTTON), MESSAGES[52])
        again.click(IDCANCEL)
        self.assertEqual(session.exit_code(), EXIT_CANCELLED)

    def test_about_button_hidden_without_about_text(self):
        # Nothing to show below the separator: no button, nor a mnemonic
        # (Alt+A) that would open an empty pane.
        session, dialog = self.open_dialog()
        button = dialog.control(ABOUT_BUTTON)
        self.assertFalse(button.visible or button.enabled, dialog.describe())
        if os.environ.get("SFX_SHOTS"):
            session.screenshot(dialog, os.path.join(os.environ["SFX_SHOTS"], "main-without-about.png"))
        dialog.click(IDCANCEL)
        self.assertEqual(session.exit_code(), EXIT_CANCELLED)
