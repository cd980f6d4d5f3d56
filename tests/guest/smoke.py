#!/usr/bin/env python3
"""The smoke set that runs dist/sfxstub32.exe, the release users get, in the
emulated 32-bit system. The host has no 32-bit Windows to run it on, so the
work is split: `prepare` makes every input here (distributables packed with
sfxpack from archives of an ordinary zip tool, the reference trees from the
host's unzip) and writes, per case, the lines the i686 test driver plays in
the guest; the guest only plays them (tests/guest/guest-play.sh); `check`
judges one case afterwards from the driver's answers and the tree the guest
copied back. Each case covers something in which the 32-bit build could differ
from the 64-bit one that the Wine e2e tests run.

    smoke.py prepare RUN       lay out RUN/share (seen by the guest) and RUN/expect
    smoke.py check RUN CASE    exit 0 pass, 1 fail
    smoke.py list              the case names
"""
import json
import os
import random
import re
import shutil
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
# The environment may name other builds of the three programs (a private build folder).
STUB = os.environ.get("SFX_GUEST_STUB", os.path.join(ROOT, "dist", "sfxstub32.exe"))
SFXPACK = os.environ.get("SFX_GUEST_SFXPACK", os.path.join(ROOT, "dist", "sfxpack"))
DRIVER = os.environ.get("SFX_GUEST_DRIVER", os.path.join(ROOT, "build", "win32", "tests", "driver", "sfxdriver.exe"))
GUEST_WORK = "/tmp/sfx"        # where guest-run.sh copies each case folder

DEFAULT_TITLE = "Self-Extracting ZIP Archive"
USAGE_TEXT = ("Command line parameters:\n\n-s\tSafe mode. Displays main selfextractor dialog and\n"
              "\tenables a change of the extract to folder.")
MSG_INCOMPLETE = "Error in data format - incomplete file."
MSG_CRC = "CRC doesn't match."
OVERWRITE_CAPTION = "Confirm File Overwrite"
MSG_MAKE_FOLDER = "Target directory doesn't exist, do you want create it?"
DIALOG_TITLE = "Smoke Setup"
PROMPT_CAPTION = "License"
PROMPT_TEXT = "Terms of use:\nthe 32-bit stub, as it is."
COMMAND_PAYLOAD = b"payload from the archive"
ID_MSGBOX_TEXT = 0xFFFF
ID_OK, ID_CANCEL, ID_YES, ID_SKIP = 1, 2, 6, 112
ID_FOLDER_EDIT, ID_PROMPT_TEXT = 101, 121
ID_ERROR_NAME, ID_ERROR_TEXT = 116, 117
ID_OVERWRITE_TARGET, ID_OVERWRITE_SOURCE, ID_OVERWRITE_SOURCE_INFO = 109, 107, 108

# Long enough for the first Wine start inside the emulator (~5 s) many times over.
WAIT_MS = 60000


class CaseFailed(Exception):
    pass


# ---- preparing ------------------------------------------------------------

def run(args, cwd=None):
    env = dict(os.environ, TZ="UTC")  # the guest runs in UTC; DOS times are local
    done = subprocess.run(args, cwd=cwd, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        raise SystemExit("smoke: %s failed (%d):\n%s" % (" ".join(args), done.returncode, done.stdout))


def guest_path(case, *names):
    """The Windows name, in the guest, of a file of the case's folder."""
    return "Z:" + "\\".join([GUEST_WORK.replace("/", "\\"), case] + list(names))


def write_file(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def make_tree(top):
    """A tree with what makes extraction differ: text and random data larger
    than the 32 KiB window, a long-distance repetitive file, an empty file, an
    empty folder, nested folders. Seeded, so every run packs the same bytes."""
    rng = random.Random(1994)
    words = ["archive", "stub", "window", "deflate", "entry", "folder", "header", "table",
             "the", "of", "and", "a", "to", "32-bit", "release", "zip"]
    text = " ".join(rng.choice(words) for _ in range(60000)).encode()
    write_file(os.path.join(top, "readme.txt"), b"Hello from the 32-bit stub.\r\n")
    write_file(os.path.join(top, "docs", "words.txt"), text)
    write_file(os.path.join(top, "docs", "empty.txt"), b"")
    write_file(os.path.join(top, "bin", "random.bin"), bytes(rng.getrandbits(8) for _ in range(70000)))
    write_file(os.path.join(top, "bin", "pattern.bin"), bytes(range(256)) * 900 + text[:5000] * 20)
    write_file(os.path.join(top, "bin", "deep", "er", "leaf.txt"), b"leaf\n")
    os.makedirs(os.path.join(top, "empty-dir"), exist_ok=True)
    stamp = 1700000000  # even seconds: a DOS time holds them exactly
    for dirpath, dirnames, filenames in os.walk(top):
        for name in filenames:
            os.utime(os.path.join(dirpath, name), (stamp, stamp))
            stamp += 3602


def zip_tree(top, archive, level):
    run(["zip", "-q", "-r", "-%d" % level, archive, "."], cwd=top)


def zip_files(top, archive, names, level):
    run(["zip", "-q", "-%d" % level, archive] + names, cwd=top)


def pack(archive, exe, *options, folder="out", dialog=False):
    run([SFXPACK, "--stub", STUB, "--base", "current", "--folder", folder]
        + ([] if dialog else ["--no-dialog"]) + list(options) + ["-o", exe, archive])


def unzip_reference(archive, dest):
    os.makedirs(os.path.dirname(dest), exist_ok=True)   # unzip makes one level only
    run(["unzip", "-q", archive, "-d", dest])


def corrupt_entry_data(archive, name):
    """Flips one byte in the middle of an entry's data (its CRC stays)."""
    with zipfile.ZipFile(archive) as z:
        info = z.getinfo(name)
    with open(archive, "r+b") as f:
        f.seek(info.header_offset + 26)
        lengths = f.read(4)
        skip = 30 + int.from_bytes(lengths[:2], "little") + int.from_bytes(lengths[2:], "little")
        at = info.header_offset + skip + info.compress_size // 2
        f.seek(at)
        byte = f.read(1)[0]
        f.seek(at)
        f.write(bytes([byte ^ 0x5A]))


def start_lines(case, exe, args=""):
    return ["cwd " + guest_path(case), 'start "%s"%s' % (guest_path(case, exe), " " + args if args else "")]


def prepare_usage(case, cdir, edir):
    shutil.copy(STUB, os.path.join(cdir, "sfxstub32.exe"))
    return start_lines(case, "sfxstub32.exe", "/s") + [
        "wait %d %s" % (WAIT_MS, DEFAULT_TITLE), "click %d" % ID_OK, "exit %d" % WAIT_MS]


def prepare_no_data(case, cdir, edir):
    shutil.copy(STUB, os.path.join(cdir, "sfxstub32.exe"))
    return start_lines(case, "sfxstub32.exe") + [
        "wait %d %s" % (WAIT_MS, DEFAULT_TITLE), "click %d" % ID_OK, "exit %d" % WAIT_MS]


def prepare_quiet(case, cdir, edir, level):
    tree = os.path.join(edir, "input")
    make_tree(tree)
    archive = os.path.join(edir, case + ".zip")
    zip_tree(tree, archive, level)
    pack(archive, os.path.join(cdir, "setup.exe"))
    unzip_reference(archive, os.path.join(edir, "reference"))
    os.makedirs(os.path.join(cdir, "out"))
    # A quiet run shows no window: the wait ends with the exit code, and a
    # window that should not be there is answered at once and seen in `check`.
    return start_lines(case, "setup.exe") + ["wait %d" % WAIT_MS, "exit 5000"]


def prepare_stored(case, cdir, edir):
    return prepare_quiet(case, cdir, edir, 0)


def prepare_deflated(case, cdir, edir):
    return prepare_quiet(case, cdir, edir, 9)


def prepare_crc_error(case, cdir, edir):
    tree = os.path.join(edir, "input")
    make_tree(tree)
    archive = os.path.join(edir, case + ".zip")
    zip_files(tree, archive, ["readme.txt", "docs/words.txt", "bin/pattern.bin"], 0)
    unzip_reference(archive, os.path.join(edir, "reference"))
    os.remove(os.path.join(edir, "reference", "docs", "words.txt"))
    corrupt_entry_data(archive, "docs/words.txt")
    # sfxpack refuses damaged data; the stub's report of it is tested here.
    pack(archive, os.path.join(cdir, "setup.exe"), "--no-check")
    os.makedirs(os.path.join(cdir, "out"))
    return start_lines(case, "setup.exe") + [
        "wait %d Error" % WAIT_MS, "click %d" % ID_SKIP, "gone %d @last" % WAIT_MS,
        "wait %d" % WAIT_MS, "exit 5000"]


def prepare_overwrite(case, cdir, edir):
    tree = os.path.join(edir, "input")
    make_tree(tree)
    archive = os.path.join(edir, case + ".zip")
    zip_files(tree, archive, ["readme.txt", "docs/words.txt", "bin/pattern.bin"], 9)
    unzip_reference(archive, os.path.join(edir, "reference"))
    # readme.txt is answered Yes (replaced), words.txt Skip (kept as it was).
    old = b"the file that was there before\r\n"
    write_file(os.path.join(cdir, "out", "readme.txt"), old)
    write_file(os.path.join(cdir, "out", "docs", "words.txt"), old)
    write_file(os.path.join(edir, "reference", "docs", "words.txt"), old)
    pack(archive, os.path.join(cdir, "setup.exe"))
    return start_lines(case, "setup.exe") + [
        "wait %d %s" % (WAIT_MS, OVERWRITE_CAPTION), "click %d" % ID_YES, "gone %d @last" % WAIT_MS,
        "wait %d %s" % (WAIT_MS, OVERWRITE_CAPTION), "click %d" % ID_SKIP, "gone %d @last" % WAIT_MS,
        "wait %d" % WAIT_MS, "exit 5000"]


def small_archive(case, edir, level, reference="reference"):
    tree = os.path.join(edir, "input")
    make_tree(tree)
    archive = os.path.join(edir, case + ".zip")
    zip_files(tree, archive, ["readme.txt", "docs/words.txt", "bin/pattern.bin"], level)
    unzip_reference(archive, os.path.join(edir, reference))
    return archive


def prepare_dialog(case, cdir, edir):
    # "out" is missing, so the start asks before making it; the question
    # box belongs to the main dialog then.
    archive = small_archive(case, edir, 9)
    pack(archive, os.path.join(cdir, "setup.exe"), "--title", DIALOG_TITLE, dialog=True)
    return start_lines(case, "setup.exe") + [
        "wait %d %s" % (WAIT_MS, DIALOG_TITLE), "click %d @last" % ID_OK,
        "wait %d Question" % WAIT_MS, "click %d @last" % ID_YES, "gone %d @last" % WAIT_MS,
        "exit %d" % WAIT_MS]


def prepare_prompt(case, cdir, edir):
    # Two distributables of one archive: the refused one would extract into
    # out\refused, which must never appear; the accepted one fills out\agreed.
    archive = small_archive(case, edir, 9, os.path.join("reference", "agreed"))
    os.makedirs(os.path.join(cdir, "out", "agreed"))
    prompt = ["--prompt", "agree", "--prompt-caption", PROMPT_CAPTION, "--prompt-text", PROMPT_TEXT]
    pack(archive, os.path.join(cdir, "refuse.exe"), *prompt, folder="out\\refused")
    pack(archive, os.path.join(cdir, "agree.exe"), *prompt, folder="out\\agreed")
    return (start_lines(case, "refuse.exe") + [
        "wait %d %s" % (WAIT_MS, PROMPT_CAPTION), "click %d @last" % ID_CANCEL, "exit %d" % WAIT_MS]
        + start_lines(case, "agree.exe") + [
        "wait %d %s" % (WAIT_MS, PROMPT_CAPTION), "click %d @last" % ID_OK, "exit %d" % WAIT_MS])


def prepare_command(case, cdir, edir):
    # The batch file copies a file of the temporary folder into the share:
    # the marker proves the command ran there before the folder was emptied.
    # A second distributable without a command shows the folder itself going.
    marker = "Z:" + "\\".join(["", "share", "results", case, "marker.txt"])
    script = "@echo off\r\ncopy data.txt \"%s\" > nul\r\n" % marker
    tree = os.path.join(edir, "input")
    write_file(os.path.join(tree, "run.bat"), script.encode())
    write_file(os.path.join(tree, "data.txt"), COMMAND_PAYLOAD)
    archive = os.path.join(edir, case + ".zip")
    zip_files(tree, archive, ["run.bat", "data.txt"], 9)
    temporary = ["--temp-folder", "--delete-temp"]
    pack(archive, os.path.join(cdir, "setup.exe"), *temporary, "--command", "run.bat", folder="out\\ran")
    pack(archive, os.path.join(cdir, "plain.exe"), *temporary, folder="out\\plain")
    os.makedirs(os.path.join(cdir, "out", "ran"))
    os.makedirs(os.path.join(cdir, "out", "plain"))
    # The batch file has a console window of its own: the exit is awaited
    # without judging windows.
    return (start_lines(case, "setup.exe") + ["exit %d" % WAIT_MS]
            + start_lines(case, "plain.exe") + ["exit %d nowindow" % WAIT_MS])


# ---- checking -------------------------------------------------------------

def answers(result):
    path = os.path.join(result, "transcript")
    if not os.path.exists(path):
        raise CaseFailed("the guest left no transcript (see guest.log in the share)")
    with open(path, encoding="utf-8", errors="replace") as f:
        return [json.loads(line) for line in f if line.strip()]


def show(value):
    return json.dumps(value, ensure_ascii=False)[:1500]


def answer(said, index, what):
    if index >= len(said):
        raise CaseFailed("the driver gave no answer to step %d (%s); it said: %s" % (index, what, show(said)))
    return said[index]


def control_text(window, cid):
    for control in window.get("controls", []):
        if control.get("id") == cid:
            return control.get("text", "").replace("\r\n", "\n")
    raise CaseFailed("no control %d in window %s" % (cid, show(window)))


def expect_window(said, index, caption, texts):
    got = answer(said, index, "wait for " + caption)
    if not got.get("ok"):
        raise CaseFailed("expected a window \"%s\", got: %s" % (caption, show(got)))
    window = got["window"]
    if window.get("text") != caption:
        raise CaseFailed("caption %s, expected %s" % (show(window.get("text")), show(caption)))
    for cid, want in texts.items():
        have = control_text(window, cid)
        if have != want:
            raise CaseFailed("control %d reads %s, expected %s" % (cid, show(have), show(want)))
    return window


def expect_ok(said, index, what):
    got = answer(said, index, what)
    if not got.get("ok"):
        raise CaseFailed("%s failed: %s" % (what, show(got)))


def expect_exit(said, index, code):
    """Either a `wait` that saw the program end or an `exit` answer."""
    got = answer(said, index, "exit")
    if "exitCode" not in got or got.get("error") not in (None, "exited"):
        raise CaseFailed("expected the stub to end with %d, got: %s" % (code, show(got)))
    if got["exitCode"] != code:
        raise CaseFailed("exit code %d, expected %d (%s)" % (got["exitCode"], code, show(got)))


def tree_listing(top):
    found = {}
    for dirpath, dirnames, filenames in os.walk(top):
        rel = os.path.relpath(dirpath, top)
        for name in dirnames:
            found[os.path.normpath(os.path.join(rel, name))] = None
        for name in filenames:
            path = os.path.join(dirpath, name)
            found[os.path.normpath(os.path.join(rel, name))] = path
    return found


def compare_trees(reference, extracted):
    if not os.path.isdir(extracted):
        raise CaseFailed("nothing was extracted (no output folder came back)")
    want, have = tree_listing(reference), tree_listing(extracted)
    problems = []
    for name in sorted(set(want) | set(have)):
        if name not in have:
            problems.append("missing: " + name)
        elif name not in want:
            problems.append("unexpected: " + name)
        elif (want[name] is None) != (have[name] is None):
            problems.append("file/folder mismatch: " + name)
        elif want[name] is not None:
            with open(want[name], "rb") as a, open(have[name], "rb") as b:
                if a.read() != b.read():
                    problems.append("content differs: " + name)
                    continue
            # An empty entry keeps the time of its creation: only the stub's
            # files with data get the entry's time.
            wt, ht = int(os.stat(want[name]).st_mtime), int(os.stat(have[name]).st_mtime)
            if wt != ht and os.path.getsize(want[name]) > 0:
                problems.append("time differs: %s (%d, unzip %d)" % (name, ht, wt))
    if problems:
        raise CaseFailed("extracted tree differs from unzip's:\n  " + "\n  ".join(problems))


def case_of(result):
    return os.path.basename(result)


def file_info_en_us(path):
    """What the overwrite dialog says of a file in the guest's locale (Wine's
    default, en-US) and time zone (UTC): size, short date, time."""
    stamp = time.gmtime(os.stat(path).st_mtime)
    hour = stamp.tm_hour % 12 or 12
    return "{:,}, {}/{}/{}, {}:{:02d}:{:02d} {}".format(
        os.path.getsize(path), stamp.tm_mon, stamp.tm_mday, stamp.tm_year,
        hour, stamp.tm_min, stamp.tm_sec, "AM" if stamp.tm_hour < 12 else "PM")


def check_usage(said, result, edir):
    expect_ok(said, 1, "start")
    expect_window(said, 2, DEFAULT_TITLE, {ID_MSGBOX_TEXT: USAGE_TEXT})
    expect_ok(said, 3, "click OK")
    expect_exit(said, 4, 1)


def check_no_data(said, result, edir):
    expect_ok(said, 1, "start")
    expect_window(said, 2, DEFAULT_TITLE + " - Error", {ID_MSGBOX_TEXT: MSG_INCOMPLETE})
    expect_ok(said, 3, "click OK")
    expect_exit(said, 4, 1)


def check_quiet(said, result, edir):
    expect_ok(said, 1, "start")
    expect_exit(said, 2, 0)
    compare_trees(os.path.join(edir, "reference"), os.path.join(result, "out"))


def check_crc_error(said, result, edir):
    expect_ok(said, 1, "start")
    expect_window(said, 2, DEFAULT_TITLE + " - Error", {ID_ERROR_NAME: "docs\\words.txt", ID_ERROR_TEXT: MSG_CRC})
    expect_ok(said, 3, "click Skip")
    expect_ok(said, 4, "the error dialog closing")
    expect_exit(said, 5, 0)
    compare_trees(os.path.join(edir, "reference"), os.path.join(result, "out"))


def check_overwrite(said, result, edir):
    expect_ok(said, 1, "start")
    caption = DEFAULT_TITLE + " - " + OVERWRITE_CAPTION
    first = expect_window(said, 2, caption, {})
    second = expect_window(said, 5, caption, {})
    for window, name in ((first, "readme.txt"), (second, "docs\\words.txt")):
        # The 64-bit size and time texts and the module path are where the
        # two builds part most easily.
        entry = os.path.join(edir, "input", *name.split("\\"))
        want = {ID_OVERWRITE_TARGET: guest_path(case_of(result), "out", name),
                ID_OVERWRITE_SOURCE: guest_path(case_of(result), "setup.exe", name),
                ID_OVERWRITE_SOURCE_INFO: file_info_en_us(entry)}
        for cid, text in want.items():
            have = control_text(window, cid)
            if have != text:
                raise CaseFailed("overwrite dialog for %s: control %d reads %s, expected %s"
                                 % (name, cid, show(have), show(text)))
    for index, what in ((3, "click Yes"), (4, "first dialog closing"), (6, "click Skip"), (7, "second dialog closing")):
        expect_ok(said, index, what)
    expect_exit(said, 8, 0)
    compare_trees(os.path.join(edir, "reference"), os.path.join(result, "out"))


def check_dialog(said, result, edir):
    expect_ok(said, 1, "start")
    expect_window(said, 2, DIALOG_TITLE, {ID_FOLDER_EDIT: guest_path(case_of(result), "out"), ID_OK: "Install"})
    expect_ok(said, 3, "click Install")
    expect_window(said, 4, "Question", {ID_MSGBOX_TEXT: MSG_MAKE_FOLDER})
    expect_ok(said, 5, "click Yes")
    expect_ok(said, 6, "the question closing")
    expect_exit(said, 7, 0)
    compare_trees(os.path.join(edir, "reference"), os.path.join(result, "out"))


def check_prompt(said, result, edir):
    buttons = {ID_PROMPT_TEXT: PROMPT_TEXT, ID_OK: "I Agree", ID_CANCEL: "I Disagree"}
    expect_ok(said, 1, "start refuse.exe")
    expect_window(said, 2, PROMPT_CAPTION, buttons)
    expect_ok(said, 3, "click I Disagree")
    expect_exit(said, 4, 1)
    expect_ok(said, 6, "start agree.exe")
    expect_window(said, 7, PROMPT_CAPTION, buttons)
    expect_ok(said, 8, "click I Agree")
    expect_exit(said, 9, 0)
    compare_trees(os.path.join(edir, "reference"), os.path.join(result, "out"))


def folder_entries(path):
    return sorted(os.listdir(path)) if os.path.isdir(path) else None


def check_command(said, result, edir):
    expect_ok(said, 1, "start setup.exe")
    expect_exit(said, 2, 0)
    marker = os.path.join(result, "marker.txt")
    if not os.path.exists(marker):
        raise CaseFailed("the command left no marker: it did not run, or not in the temporary folder")
    with open(marker, "rb") as f:
        if f.read() != COMMAND_PAYLOAD:
            raise CaseFailed("the marker does not hold data.txt of the archive")
    ran = os.path.join(result, "out", "ran")
    left = folder_entries(ran)
    # Wine starts a console host for the batch file in the batch file's
    # current directory, and under the emulator that host is still starting
    # when cmd.exe has ended and the stub removes the folder: the folder
    # stays, as on Windows a folder that another process has as its current
    # directory would. Its files must be gone; plain.exe shows the removal.
    if left is None or len(left) > 1 or (left and (not re.match(r"(?i)^SFX[0-9A-F]{1,4}\.TMP$", left[0])
                                                   or folder_entries(os.path.join(ran, left[0])) != [])):
        raise CaseFailed("out\\ran should hold at most the emptied temporary folder; it holds %s"
                         % show([left] + ([folder_entries(os.path.join(ran, left[0]))] if left else [])))
    expect_ok(said, 4, "start plain.exe")
    expect_exit(said, 5, 0)
    left = folder_entries(os.path.join(result, "out", "plain"))
    if left != []:
        raise CaseFailed("without a command the temporary folder should be gone; out\\plain holds %s" % show(left))


# name: (prepare, check)
CASES = {
    "usage": (prepare_usage, check_usage),
    "no_data": (prepare_no_data, check_no_data),
    "stored": (prepare_stored, check_quiet),
    "deflated": (prepare_deflated, check_quiet),
    "crc_error": (prepare_crc_error, check_crc_error),
    "overwrite": (prepare_overwrite, check_overwrite),
    "dialog": (prepare_dialog, check_dialog),
    "prompt": (prepare_prompt, check_prompt),
    "command": (prepare_command, check_command),
}


def prepare(run_dir):
    for need in (STUB, SFXPACK, DRIVER):
        if not os.path.exists(need):
            raise SystemExit("smoke: %s is missing (make build)" % need)
    share, expect = os.path.join(run_dir, "share"), os.path.join(run_dir, "expect")
    shutil.rmtree(run_dir, ignore_errors=True)
    os.makedirs(os.path.join(share, "cases"))
    os.makedirs(expect)
    shutil.copy(DRIVER, os.path.join(share, "sfxdriver.exe"))
    shutil.copy(os.path.join(ROOT, "scripts", "guest", "wine-env.sh"), share)
    for script in ("guest-run.sh", "guest-play.sh"):
        shutil.copy(os.path.join(HERE, script), share)
    for case, (make, _) in CASES.items():
        cdir, edir = os.path.join(share, "cases", case), os.path.join(expect, case)
        os.makedirs(cdir)
        os.makedirs(edir)
        lines = make(case, cdir, edir)
        with open(os.path.join(cdir, "driver.in"), "w", newline="\n") as f:
            f.write("\n".join(lines) + "\n")


def check(run_dir, case):
    if case not in CASES:
        raise SystemExit("smoke: no case %s" % case)
    judge = CASES[case][1]
    result = os.path.join(run_dir, "share", "results", case)
    said = answers(result)
    try:
        judge(said, result, os.path.join(run_dir, "expect", case))
    except CaseFailed as failure:
        print("FAILED %s in the 32-bit guest: %s" % (case, failure))
        err = os.path.join(result, "driver.err")
        if os.path.exists(err) and os.path.getsize(err):
            print("driver stderr:\n" + open(err, errors="replace").read()[-2000:])
        return 1
    seconds = open(os.path.join(result, "seconds")).read().strip() if os.path.exists(
        os.path.join(result, "seconds")) else "?"
    print("passed %s in the 32-bit guest (%s s there)" % (case, seconds))
    return 0


def main(argv):
    if len(argv) == 2 and argv[1] == "list":
        print("\n".join(CASES))
        return 0
    if len(argv) == 3 and argv[1] == "prepare":
        prepare(argv[2])
        return 0
    if len(argv) == 4 and argv[1] == "check":
        return check(argv[2], argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
