#!/usr/bin/env python3
"""The player behind `make demo`: runs a distributable through the test
driver, answers each window with its default button (OK when it has none),
takes a screenshot of each, and prints what a user would have seen.

    demo.py EXE TARGET_FOLDER EXPECTED_FOLDER SCREENSHOT_FOLDER
"""

import subprocess
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

from harness import IDOK, Session, Window, compare_trees, winpath  # noqa: E402

MAX_WINDOWS = 10
WAIT_MS = 60000


def next_window(session, seen):
    """The next new window, or None when the program has ended."""
    command = "wait %d" % WAIT_MS
    if seen:
        command += " skip=" + ",".join(seen)
    answer = session.send(command, WAIT_MS // 1000)
    if answer["ok"]:
        return Window(answer["window"], session)
    if answer["error"] != "exited":
        print("demo: no window and no exit after %d s" % (WAIT_MS // 1000))
    return None


def screenshot(folder, number, window):
    """The screen around the window (the rest of the display is empty)."""
    path = Path(folder) / ("window-%d.png" % number)
    left, top, right, bottom = window.rect
    margin = 8
    crop = "%dx%d+%d+%d" % (right - left + 2 * margin, bottom - top + 2 * margin,
                            max(left - margin, 0), max(top - margin, 0))
    subprocess.run(["import", "-window", "root", "-crop", crop, "+repage", str(path)], check=False)
    return path


def show(window, number, shot):
    print("demo: window %d: %s %r (screenshot %s)" % (number, window.cls, window.caption, shot))
    for control in window.controls:
        if control.visible and control.text:
            for i, line in enumerate(control.text.splitlines()):
                print("        %s %s" % ("%5d:" % control.id if i == 0 else "      ", line))


def answer(window):
    buttons = window.buttons
    choice = window.default_id if window.default_id in buttons else IDOK
    if choice not in buttons and buttons:
        choice = sorted(buttons)[0]
    print("demo:     answering %s" % buttons.get(choice, choice))
    window.click(choice)


def list_files(target):
    files = sorted(p for p in Path(target).rglob("*") if p.is_file())
    for path in files:
        print("        %8d  %s" % (path.stat().st_size, path.relative_to(target)))
    return files


def main(exe, target, expected, shots):
    session = Session()
    try:
        session.start('"%s"' % winpath(exe), cwd=Path(exe).parent)
        seen = []
        for number in range(1, MAX_WINDOWS + 1):
            window = next_window(session, seen)
            if window is None:
                break
            show(window, number, screenshot(shots, number, window))
            answer(window)
            seen.append(window.hwnd)
        code = session.exit_code(60)
    finally:
        session.close()
    print("demo: exit code %d" % code)
    if not Path(target).is_dir():
        print("demo: nothing was extracted to %s" % target)
        return 1
    print("demo: extracted to %s:" % target)
    list_files(target)
    problems = compare_trees(expected, target)
    print("demo: the extracted files %s" % ("match %s" % expected if not problems
                                            else "differ: " + "; ".join(problems)))
    return 0 if code == 0 and not problems else 1


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:5]))
