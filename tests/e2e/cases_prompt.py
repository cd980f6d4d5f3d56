"""The question before anything is extracted: a message box with the
header's style, or dialog 120 with the captions of its kind."""

import os

from harness import EXAMPLES, EXIT_CANCELLED, IDCANCEL, IDNO, IDOK, IDYES, MESSAGES, E2ECase, winpath
from harness import PROMPT_TEXT

TITLE = "E2E Prompt"
# The prompt stands before any other window: its caption names the archive.
CAPTION = TITLE + " - Read me"


class PromptCases(E2ECase):

    def run_prompt(self, kind, tag="", caption="Read me"):
        name = kind.replace(":", "-") + tag
        dest = self.tmp / ("dest-" + name)
        exe = self.pack_hello(name + ".exe", title=TITLE, no_dialog=True, overwrite_all=True,
                              folder=winpath(dest), prompt=kind, prompt_caption=caption,
                              prompt_text="Line one\nLine two")
        dest.mkdir()
        return self.run_exe(exe), dest

    def test_prompt_dialog_kinds(self):
        # kind: (visible buttons, the button clicked, exit code)
        cases = {
            "ok": ({IDOK: MESSAGES[54]}, IDOK, 0),
            "okcancel": ({IDOK: MESSAGES[54], IDCANCEL: MESSAGES[55]}, IDCANCEL, EXIT_CANCELLED),
            "yesno": ({IDOK: MESSAGES[56], IDCANCEL: MESSAGES[57]}, IDOK, 0),
            "agree": ({IDOK: MESSAGES[58], IDCANCEL: MESSAGES[59]}, IDCANCEL, EXIT_CANCELLED),
        }
        for kind, (buttons, click, code) in cases.items():
            with self.subTest(kind=kind):
                session, dest = self.run_prompt(kind)
                dialog = session.wait_window("Read me")
                self.assertEqual(dialog.caption, CAPTION, dialog.describe())
                self.assertEqual(dialog.buttons, buttons, dialog.describe())
                self.assertEqual(dialog.text(PROMPT_TEXT), "Line one\r\nLine two", dialog.describe())
                if kind == "ok":
                    # The single button stands where Cancel stood.
                    self.assertEqual(dialog.control(IDOK).rect, dialog.control(IDCANCEL).rect, dialog.describe())
                dialog.click(click)
                self.assertEqual(session.exit_code(), code)
                if code == 0:
                    self.assert_same_tree(EXAMPLES / "hello", dest)
                else:
                    self.assertEqual(list(dest.iterdir()), [])

    def test_message_box_with_the_header_style(self):
        for answer, code in ((IDNO, EXIT_CANCELLED), (IDYES, 0)):
            session, dest = self.run_prompt("box:0x24", str(answer))   # MB_YESNO | MB_ICONQUESTION
            box = session.wait_window("Read me")
            self.assert_message_box(box, "Line one\r\nLine two", CAPTION, "question",
                                    {IDYES: "&Yes", IDNO: "&No"})
            box.click(answer)
            self.assertEqual(session.exit_code(), code)
            self.assertEqual(any(dest.iterdir()), code == 0)

    def test_caption_without_the_publishers_is_the_title(self):
        # No caption given, or the title itself: the title alone, never an
        # empty caption bar nor the title twice.
        for kind, caption in (("agree", None), ("box:0x40", TITLE)):
            with self.subTest(kind=kind):
                session, _ = self.run_prompt(kind, caption=caption)
                window = session.wait_window(TITLE)
                self.assertEqual(window.caption, TITLE, window.describe())
                if os.environ.get("SFX_SHOTS") and kind == "agree":
                    session.screenshot(window, os.path.join(os.environ["SFX_SHOTS"], "prompt-caption.png"))
                window.click(IDOK)
                self.assertEqual(session.exit_code(), 0)
