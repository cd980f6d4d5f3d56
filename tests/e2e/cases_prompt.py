"""The question before anything is extracted: a message box with the
header's style, or dialog 120 with the captions of its kind."""

from harness import EXAMPLES, EXIT_CANCELLED, IDCANCEL, IDNO, IDOK, IDYES, MESSAGES, E2ECase, winpath

TITLE = "E2E Prompt"
PROMPT_TEXT = 121


class PromptCases(E2ECase):

    def run_prompt(self, kind, tag=""):
        name = kind.replace(":", "-") + tag
        dest = self.tmp / ("dest-" + name)
        exe = self.pack_hello(name + ".exe", title=TITLE, no_dialog=True, overwrite_all=True,
                              folder=winpath(dest), prompt=kind, prompt_caption="Read me",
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
            self.assert_message_box(box, "Line one\r\nLine two", "Read me", "question",
                                    {IDYES: "&Yes", IDNO: "&No"})
            box.click(answer)
            self.assertEqual(session.exit_code(), code)
            self.assertEqual(any(dest.iterdir()), code == 0)
