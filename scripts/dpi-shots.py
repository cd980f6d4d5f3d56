#!/usr/bin/env python3
r"""Screenshots of every window of the stub, for looking at the drawing at a
screen resolution (run it once with LogPixels 96 and once with 144 in the
Wine prefix): the prompt, the main dialog before and during extraction with
its about area open, the overwrite question and the error dialog.  Needs a
prepared Wine environment (scripts/wine-env.sh, whose prefix has Wine's
light theme on, so the shots show the themed controls docs/what-a-user-sees.md shows);
use a copy of the prefix for 144 DPI, set before the wineserver starts with

    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 144 /f

    dpi-shots.py STUB SFXPACK OUTPUT_FOLDER

The screenshots in docs/screenshots/themed-96 and themed-144 are 1-prompt,
2-main, 3-progress-1, 4-overwrite and 5-error of the two runs.
"""

import random
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

from harness import IDOK, Session, winpath  # noqa: E402

TITLE = "Screens"
ABOUT, SKIP, YES = 122, 112, 6


def shot(folder, name, window):
    left, top, right, bottom = window.rect
    crop = "%dx%d+%d+%d" % (right - left + 16, bottom - top + 16, max(left - 8, 0), max(top - 8, 0))
    subprocess.run(["import", "-window", "root", "-crop", crop, "+repage", str(Path(folder) / (name + ".png"))],
                   check=False)


def make_exe(work, stub, sfxpack):
    """Stored entries, so that one can be damaged in place: a large one that
    keeps the bar moving, a file that exists already, and a damaged one."""
    archive = work / "in.zip"
    noise = random.Random(7).randbytes(16 << 20) * 16
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_STORED) as z:
        z.writestr("big.bin", noise)
        z.writestr("exists.txt", "new")
        z.writestr("damaged.txt", "DAMAGE-ME " * 50)
    dest = work / "dest"
    dest.mkdir()
    (dest / "exists.txt").write_text("old")
    exe = work / "setup.exe"
    subprocess.run([str(sfxpack), "--stub", str(stub), "--title", TITLE, "--folder", winpath(dest),
                    "--prompt", "agree", "--prompt-caption", "License",
                    "--prompt-text", "Terms of use.\r\n" * 30, "--about", "All about this archive.",
                    "--description", "Extracts the files into the folder below.", "-o", str(exe), str(archive)],
                   check=True)
    image = bytearray(exe.read_bytes())
    at = image.rindex(b"DAMAGE-ME")
    image[at] ^= 0xFF
    exe.write_bytes(image)
    return exe


def main(stub, sfxpack, out):
    Path(out).mkdir(parents=True, exist_ok=True)
    work = Path(tempfile.mkdtemp(prefix="sfx-shots-"))
    exe = make_exe(work, stub, sfxpack)
    session = Session()
    try:
        session.start('"%s"' % winpath(exe), cwd=work)
        prompt = session.wait_window("License")
        shot(out, "1-prompt", prompt)
        prompt.click(IDOK)
        session.wait_gone(prompt)
        dialog = session.wait_window(TITLE)
        dialog.click(ABOUT)
        dialog = session.wait_window(TITLE)
        shot(out, "2-main", dialog)
        dialog.click(ABOUT)
        dialog = session.wait_window(TITLE)
        dialog.click(IDOK)
        # The progress face while the large entry extracts: a few shots, as
        # the bar moves on.
        for number in range(3):
            time.sleep(0.5)
            shot(out, "3-progress-%d" % number, dialog)
        overwrite = session.wait_window("Confirm", seconds=120)
        shot(out, "4-overwrite", overwrite)
        overwrite.click(YES)
        session.wait_gone(overwrite)
        error = session.wait_window("Error")
        shot(out, "5-error", error)
        error.click(SKIP)
        session.wait_gone(error)
        print("dpi-shots: exit code %d" % session.exit_code(60))
    finally:
        session.close()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:4]))
