"""Libraries planted beside the distributable, as a web page can drop them
into a Downloads folder: the stub must load none of them, neither at start
nor when its dialogs, the folder browser, message boxes and the shell run."""

import shutil
import unittest

from harness import ARCH, IDCANCEL, IDOK, MESSAGES, ROOT, E2ECase, winpath
from harness import BROWSE_BUTTON

TITLE = "E2E Planted"
PROBE = ROOT / "build" / ("win%s" % ARCH) / "tests" / "driver" / "sfxprobe.dll"

# Libraries that the system code behind the stub loads by name (the shell,
# the folder browser, themes, message boxes, COM), and those that Wine's own
# system libraries import: each is searched in the program's folder first
# unless the search is restricted.
PLANTED = """
    apphelp cfgmgr32 comctl32 comdlg32 combase cryptbase cryptsp dbghelp dwmapi
    edputil iertutil imm32 linkinfo mpr msasn1 msimg32 netapi32 ntmarta ntshrui
    ole32 oleacc oleaut32 profapi propsys rpcrt4 secur32 sechost setupapi shcore
    shell32 shlwapi srvcli sspicli textinputframework textshaping ucrtbase urlmon
    userenv uxtheme version windows.storage winmm winsta wintrust wtsapi32
""".split()


class PlantedCases(E2ECase):

    def plant(self):
        if not PROBE.is_file():
            raise unittest.SkipTest("probe not built: %s" % PROBE)
        for name in PLANTED:
            shutil.copy(PROBE, self.tmp / (name + ".dll"))

    def assert_none_loaded(self):
        loaded = {p.name: p.read_text(errors="replace") for p in self.tmp.glob("*.loaded")}
        self.assertEqual(loaded, {}, "planted libraries that were loaded, and by whom")

    def test_quiet_run_with_summary_and_command(self):
        dest = self.tmp / "dest"
        dest.mkdir()
        archive = self.make_zip({"run.bat": "@echo off\r\necho ran> ran.txt\r\n", "data.txt": "payload"})
        exe = self.pack(archive, title=TITLE, no_dialog=True, summary=True, command="run.bat",
                        folder=winpath(dest))
        self.plant()
        session = self.run_exe(exe)
        box = session.wait_window(TITLE)
        box.click(IDOK)
        self.assertEqual(session.exit_code(), 0)
        self.assertEqual((dest / "data.txt").read_text(), "payload")
        self.assert_none_loaded()

    def test_dialog_run_with_the_folder_browser(self):
        dest = self.tmp / "dest"
        dest.mkdir()
        exe = self.pack_hello(title=TITLE, folder=winpath(dest))
        self.plant()
        session = self.run_exe(exe)
        dialog = session.wait_window(TITLE)
        dialog.click(BROWSE_BUTTON)
        browser = session.wait_window(MESSAGES[43])
        browser.click(IDCANCEL)
        session.wait_gone(browser)
        dialog = session.wait_window(TITLE)
        dialog.click(IDOK)
        self.assertEqual(session.exit_code(), 0)
        self.assertTrue((dest / "readme.txt").is_file())
        self.assert_none_loaded()
