"""A move to a monitor of another resolution (WM_DPICHANGED under
per-monitor awareness v2): the system scales the dialog, its controls and
its font; the stub's own icon, measured sizes and progress bar follow."""

import time

from harness import EXAMPLES, IDOK, E2ECase, winpath
from harness import ABOUT_BUTTON, APP_ICON

TITLE = "E2E Resolution"


class DpiCases(E2ECase):

    def test_icon_and_about_area_follow_a_new_resolution(self):
        dest = self.tmp / "dest"
        dest.mkdir()
        exe = self.pack_hello(title=TITLE, folder=winpath(dest), about="About the tool.\nA second line.")
        session = self.run_exe(exe)
        dialog = session.wait_window(TITLE)
        icon = dialog.control(APP_ICON).rect
        self.assertEqual((icon[2] - icon[0], icon[3] - icon[1]), (32, 32))
        collapsed = dialog.size
        dialog.click(ABOUT_BUTTON)
        time.sleep(0.5)
        expanded = session.wait_window(TITLE).size
        self.assertGreater(expanded[1], collapsed[1])
        dialog.click(ABOUT_BUTTON)
        time.sleep(0.5)

        session.dpi_changed(dialog, 144)
        time.sleep(0.5)
        dialog = session.wait_window(TITLE)
        icon = dialog.control(APP_ICON).rect
        self.assertEqual((icon[2] - icon[0], icon[3] - icon[1]), (48, 48), "the icon at 144 DPI's size")
        # Wine scales nothing itself, so the about area opens at 1.5 times
        # the size measured at 96 DPI, as the dialog would have by then.
        dialog.click(ABOUT_BUTTON)
        time.sleep(0.5)
        dialog = session.wait_window(TITLE)
        self.assertEqual(dialog.size, tuple((side * 144 + 48) // 96 for side in expanded))  # MulDiv rounds
        session.screenshot(dialog, self.tmp / "main-144.png")
        dialog.click(IDOK)
        self.assertEqual(session.exit_code(), 0)
        self.assert_same_tree(EXAMPLES / "hello", dest)
