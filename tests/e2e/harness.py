"""The end-to-end harness: make distributables, run them under Wine, and
look at what a user would see.

A case is a method of an `E2ECase` subclass in a `cases_*.py` file.  It
packs (with dist/sfxpack, or by patching a packed image through
`peimage.Image`), starts the stub through `run_exe`, which answers a
`Session` talking to sfxdriver inside Wine, waits for windows, clicks, and
checks texts, exit codes and files:

    def test_usage_text(self):
        session = self.run_exe(self.pack_hello(), "/bogus")
        box = session.wait_window()
        self.assert_message_box(box, USAGE, DEFAULT_TITLE, "information")
        box.click(1)
        self.assertEqual(session.exit_code(), EXIT_FAILED)

Everything a case creates lives in its own temporary folder, removed when
the case ends (kept when SFX_KEEP_TEMP is set, to look at after a failure).
The Wine environment (display, prefix, wineserver) is prepared by
scripts/wine-env.sh, once for the whole run; see run.py.  With SFX_GUEST_LINK
set (run.py --guest), the same cases run against the 32-bit stub in the
emulated guest instead, through guestlink.py.
"""

import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading
import time
import unittest
import zipfile
from pathlib import Path

import guestlink
import wineenv
from messages import DEFAULT_TITLE, MESSAGES, USAGE

ROOT = Path(__file__).resolve().parents[2]
DIST = Path(os.environ.get("SFX_DIST", ROOT / "dist"))
# The 64-bit twin runs on this machine's Wine; the 32-bit stub runs where a
# 32-bit Wine exists (SFX_ARCH=32 picks it and the matching driver).
ARCH = os.environ.get("SFX_ARCH", "32" if guestlink.active() else "64")
IN_GUEST = guestlink.active()
STUB = Path(os.environ.get("SFX_STUB", DIST / ("sfxstub%s.exe" % ARCH)))
SFXPACK = Path(os.environ.get("SFX_PACK", DIST / "sfxpack"))
DRIVER = Path(os.environ.get(
    "SFX_DRIVER", ROOT / "build" / ("win%s" % ARCH) / "tests" / "driver" / "sfxdriver.exe"))
EXAMPLES = ROOT / "examples"

ERROR_CAPTION = DEFAULT_TITLE + " - Error"
# The stub's exit codes: success, then what failed.
(EXIT_OK, EXIT_FAILED, EXIT_CANCELLED, EXIT_DAMAGED, EXIT_WRITE_FAILED, EXIT_BAD_COMMAND_LINE,
 EXIT_NOT_STARTED) = range(7)
# Identifiers of message-box controls.
IDOK, IDCANCEL, IDYES, IDNO = 1, 2, 6, 7
STATIC_ID = 65535  # the text of a message box; -1 in dialog templates
MESSAGE_BOX_ICON = 1088  # the icon of a message box
# The dialogs' controls (res/resource.h), for every case.  Main dialog (100):
FOLDER_EDIT, BROWSE_BUTTON, FILE_CAPTION, APP_ICON, PROGRESS = 101, 102, 103, 104, 105
FILE_NAME, LINK, FOLDER_CAPTION, DESCRIPTION, ABOUT_BUTTON, ABOUT_TEXT = 116, 119, 120, 121, 122, 123
# The overwrite question (106), whose Yes is IDYES:
SOURCE_NAME, SOURCE_INFO, TARGET_NAME, TARGET_INFO = 107, 108, 109, 110
ALL, SKIP, SKIP_ALL, WITH_LABEL = 111, 112, 113, 118
# The error report (115), with Skip and Skip All as above; the prompt (120):
RETRY, NAME_LABEL, TEXT_LABEL = 114, 116, 117
PROMPT_TEXT = 121
ES_READONLY = 0x0800

# Seconds a window or an exit may take; Wine under load is slow to start.
WAIT_SECONDS = 20
# The emulated guest runs everything several times slower: every limit a
# case gives is stretched by this factor there.
SLOWER = 4 if IN_GUEST else 1


def winpath(path):
    """The Wine (Z:) path of a host path."""
    if IN_GUEST:
        return guestlink.winpath(path)
    return wineenv.winpath(path)


def host_only(reason):
    """Marks a case that cannot run in the emulated guest, with the reason
    in one line; it is skipped there and runs under the host's Wine."""
    def mark(case):
        if not IN_GUEST:
            return case
        return unittest.skip("not in the guest: " + reason)(case)
    return mark


class Control:
    """One child control as the driver saw it."""

    def __init__(self, raw):
        self.raw = raw
        self.id = raw["id"]
        self.cls = raw["class"]
        self.text = raw["text"]
        self.visible = raw["visible"]
        self.enabled = raw["enabled"]
        self.style = raw["style"]
        self.ex_style = raw["exStyle"]
        self.rect = tuple(raw["rect"])
        self.icon = raw.get("icon")

    def __repr__(self):
        flags = ("" if self.visible else " hidden") + ("" if self.enabled else " disabled")
        return "%d %s %r%s" % (self.id, self.cls, self.text, flags)


class Window:
    """A top-level window of the program under test, with its controls."""

    def __init__(self, raw, session=None):
        self.raw = raw
        self.session = session
        self.hwnd = raw["hwnd"]
        self.cls = raw["class"]
        self.caption = raw["text"]
        self.visible = raw["visible"]
        self.enabled = raw["enabled"]
        self.style = raw["style"]
        self.rect = tuple(raw["rect"])
        self.owner = raw["owner"]
        self.foreground = raw["foreground"]
        self.default_id = raw["defId"]
        self.focus_id = raw["focusId"]
        self.controls = [Control(c) for c in raw["controls"]]

    def control(self, control_id):
        for control in self.controls:
            if control.id == control_id & 0xFFFF:
                return control
        raise AssertionError("no control %d in %s" % (control_id, self.describe()))

    def text(self, control_id):
        return self.control(control_id).text

    @property
    def message(self):
        """The text of a message box."""
        return self.text(STATIC_ID)

    @property
    def icon(self):
        """The system icon a message box shows, or None."""
        for control in self.controls:
            if control.visible and control.icon:
                return control.icon
        return None

    @property
    def buttons(self):
        """Visible buttons as {id: text}."""
        return {c.id: c.text for c in self.controls if c.visible and c.cls.lower() == "button"}

    @property
    def size(self):
        return (self.rect[2] - self.rect[0], self.rect[3] - self.rect[1])

    def click(self, control_id):
        self.session.click(control_id, self)

    def describe(self):
        lines = ["%s %s %r%s%s" % (self.hwnd, self.cls, self.caption,
                                   "" if self.enabled else " disabled",
                                   " icon=%s" % self.icon if self.icon else "")]
        lines += ["    %r" % c for c in self.controls]
        return "\n".join(lines)

    def __repr__(self):
        return "<Window %s %r>" % (self.cls, self.caption)


def describe_windows(raw_windows):
    if not raw_windows:
        return "(no windows)"
    return "\n".join(Window(w).describe() for w in raw_windows)


class Session:
    """One sfxdriver process inside Wine and the one program it started."""

    def __init__(self, driver=DRIVER):
        self.exited = None
        if IN_GUEST:
            # The guest has one i686 driver, kept between sessions: a new
            # session ends the one before (on the host both would live until
            # the case's end, but no case uses an earlier one again).
            self.link = guestlink.link()
            if self.link.session is not None:
                self.link.session.close()
            self.link.begin_session()
            self.link.session = self
            self.proc = None
            return
        if not Path(driver).is_file():
            raise unittest.SkipTest("driver not built: %s" % driver)
        if not os.environ.get("DISPLAY"):
            raise AssertionError("no display: run cases through run.py or scripts/test.sh")
        self.proc = subprocess.Popen(["wine", str(driver)], stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.lines = queue.Queue()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()

    def _read(self):
        for line in self.proc.stdout:
            self.lines.put(line)
        self.lines.put(None)

    def send(self, command, seconds=0):
        """Sends one command line; answers the driver's JSON answer."""
        if self.proc is None:
            self.link.write(command)
            return json.loads(self.link.read(seconds + 30))
        self.proc.stdin.write((command + "\n").encode("utf-8"))
        self.proc.stdin.flush()
        try:
            line = self.lines.get(timeout=seconds + 30)
        except queue.Empty:
            raise AssertionError("driver did not answer %r" % command)
        if line is None:
            raise AssertionError("driver ended during %r" % command)
        return json.loads(line)

    def checked(self, command, seconds=0):
        answer = self.send(command, seconds)
        if not answer["ok"]:
            raise AssertionError("%s: %s\n%s" % (command, answer["error"],
                                                describe_windows(answer.get("windows"))))
        return answer

    # ---- the program ---------------------------------------------------------

    def start(self, command_line, cwd=None, app=None, env=None):
        """Starts the program with exactly `command_line` (Windows text).

        `cwd` is a host folder; `app` a host path given as the application
        name when the command line should not name the file itself; `env`
        maps variable names to values, None removing a variable.
        """
        for name, value in (env or {}).items():
            self.checked("setenv %s" % name if value is None else "setenv %s=%s" % (name, value))
        if cwd is not None:
            self.checked("cwd " + winpath(cwd))
        if app is not None:
            self.checked("app " + winpath(app))
        self.checked("start " + command_line)
        return self

    def claims_windows_9x(self):
        """Whether the system claims to be Windows 95, 98 or Me (Wine set
        to win98, as the release suite's version passes do)."""
        return self.checked("version")["platform"] == 1

    def exit_code(self, seconds=WAIT_SECONDS, windows=True):
        """Waits for the program to end and answers its exit code; a
        program still running after `seconds` is killed and fails the test.
        With windows=False (a run that should show nothing) any window of
        the program fails the test at once, showing that window."""
        seconds *= SLOWER
        answer = self.send("exit %d%s" % (seconds * 1000, "" if windows else " nowindow"), seconds)
        if not answer["ok"]:
            if answer["error"] == "window":
                raise AssertionError("a window appeared where none was expected:\n%s"
                                     % describe_windows(answer.get("windows")))
            raise AssertionError("program did not end within %s s; windows:\n%s"
                                 % (seconds, describe_windows(answer.get("windows"))))
        self.exited = answer["exitCode"]
        return self.exited

    def kill(self):
        self.checked("kill")

    def hold(self, path):
        """Keeps the file at host `path` open, shared with nobody, as a
        program that has it in use does, until the session ends."""
        self.checked("hold " + winpath(path))

    # ---- windows -------------------------------------------------------------

    def dump(self, include_hidden=False):
        answer = self.checked("dump all" if include_hidden else "dump")
        return [Window(w, self) for w in answer["windows"]]

    def wait_window(self, caption=None, seconds=WAIT_SECONDS, skip=()):
        """Waits for a settled, visible, enabled window whose caption
        contains `caption` (any caption when None), other than the windows
        in `skip`; fails with the windows seen or the exit code."""
        seconds *= SLOWER
        command = "wait %d" % (seconds * 1000)
        if skip:
            command += " skip=" + ",".join(w.hwnd if isinstance(w, Window) else w for w in skip)
        if caption:
            command += " " + caption
        answer = self.send(command, seconds)
        if answer["ok"]:
            window = Window(answer["window"], self)
            return self._painted(window) if IN_GUEST else window
        if answer["error"] == "exited":
            raise AssertionError("program ended with exit code %d while waiting for a window %r"
                                 % (answer["exitCode"], caption or ""))
        raise AssertionError("no window %r within %s s; windows:\n%s"
                             % (caption or "", seconds, describe_windows(answer.get("windows"))))

    def _painted(self, window):
        """The emulated guest can answer before a message box has drawn its
        icon, which the driver reads from the screen, and while a thread
        that was busy until just now still counts as hung, so that the
        dialog's default button cannot be asked: look again a little later
        while either is unknown."""
        for _ in range(10):
            unpainted = any(c.id == MESSAGE_BOX_ICON and c.icon == "other" for c in window.controls)
            no_default = window.cls == "#32770" and window.default_id == -1 and window.buttons
            if not unpainted and not no_default:
                break
            time.sleep(1)
            again = [w for w in self.dump() if w.hwnd == window.hwnd]
            if not again:
                break
            window = again[0]
        return window

    def wait_gone(self, window, seconds=WAIT_SECONDS):
        seconds *= SLOWER
        self.checked("gone %d %s" % (seconds * 1000, window.hwnd), seconds)

    def click(self, control_id, window=None):
        """Clicks a visible, enabled control of `window` (default: the
        active window, i.e. the innermost modal one)."""
        self.checked("click %d %s" % (control_id, window.hwnd if window else ""))

    def command(self, control_id, window=None):
        """Posts WM_COMMAND with `control_id`, as a control would."""
        self.checked("command %d %s" % (control_id, window.hwnd if window else ""))

    def key(self, key, window=None):
        """Presses a key: a virtual-key number or escape, enter, tab, space."""
        self.checked("key %s %s" % (key, window.hwnd if window else ""))

    def set_text(self, control_id, text):
        escaped = text.replace("\\", "\\\\").replace("\n", "\\n").replace("\t", "\\t")
        self.checked("settext %d %s" % (control_id, escaped))

    def move(self, window, left, top):
        """Moves a top-level window, to look at what it covers."""
        self.checked("move %s %d %d" % (window.hwnd, left, top))
        # Give the windows beneath the time to repaint what was uncovered.
        time.sleep(0.5 * SLOWER)

    def dpi_changed(self, window, dpi):
        """Tells a window it has moved to a monitor of `dpi` dots per inch
        (WM_DPICHANGED, posted; Wine never sends it)."""
        self.checked("dpi %s %d" % (window.hwnd, dpi))

    def picture(self, rect):
        """The screen inside `rect` (left, top, right, bottom), taken inside
        Wine by the driver."""
        left, top, right, bottom = rect
        folder = tempfile.mkdtemp(prefix="sfx-shot-", dir=guestlink.GUEST_WORK if IN_GUEST else None)
        try:
            bitmap = Path(folder) / "shot.bmp"
            self.checked("shot %d %d %d %d %s" % (left, top, right - left, bottom - top, winpath(bitmap)))
            return Picture(bitmap.read_bytes(), left, top)
        finally:
            shutil.rmtree(folder, True)

    def screenshot(self, window, path, margin=8):
        """A PNG picture of the screen around `window` (nothing else is on
        the display); answers the Picture."""
        if IN_GUEST:
            time.sleep(3)   # the emulated guest can still be painting a window that has settled
        left, top, right, bottom = window.rect
        picture = self.picture((max(left - margin, 0), max(top - margin, 0), right + margin, bottom + margin))
        picture.save_png(path)
        return picture

    def close_box(self, window=None):
        self.checked("close %s" % (window.hwnd if window else ""))

    def answer(self, caption, control_id, seconds=WAIT_SECONDS):
        """Waits for a window, clicks a control and waits until the window
        has gone; answers the window as it was seen."""
        window = self.wait_window(caption, seconds)
        self.click(control_id, window)
        self.wait_gone(window, seconds)
        return window

    def close(self):
        if self.proc is None:
            if self.link.session is self:
                self.link.session = None
                if not self.link.lost:
                    self.link.end_session()
            return
        if self.proc.poll() is None:
            try:
                self.send("quit", 10)
            except AssertionError:
                pass
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdin.close()
        self.proc.stdout.close()


class Picture:
    """A rectangle of the screen from the driver's 24-bit BMP file, read by
    screen coordinates."""

    def __init__(self, data, left, top):
        if data[:2] != b"BM":
            raise AssertionError("the driver's picture is no BMP file")
        self.data = data
        self.left, self.top = left, top
        self.offset = int.from_bytes(data[10:14], "little")
        self.width = int.from_bytes(data[18:22], "little")
        self.height = int.from_bytes(data[22:26], "little", signed=True)
        self.stride = (self.width * 3 + 3) & ~3

    def rgb(self, x, y):
        """(red, green, blue) of the screen pixel at x, y."""
        column, row = x - self.left, y - self.top
        if not (0 <= column < self.width and 0 <= row < abs(self.height)):
            raise AssertionError("pixel %d,%d is outside the picture" % (x, y))
        if self.height > 0:                  # bottom-up rows
            row = self.height - 1 - row
        at = self.offset + row * self.stride + column * 3
        blue, green, red = self.data[at:at + 3]
        return red, green, blue

    def save_png(self, path):
        path = Path(path)
        path.parent.mkdir(parents=True, exist_ok=True)
        subprocess.run(["convert", "bmp:-", str(path)], input=self.data, check=True)
        return path


def compare_trees(expected, actual):
    """Differences between two folders: missing, extra and different
    files and folders, as a list of readable lines (empty when equal)."""
    expected, actual = Path(expected), Path(actual)

    def entries(root):
        return {p.relative_to(root).as_posix(): p for p in root.rglob("*")}

    want, got = entries(expected), entries(actual)
    problems = []
    for name in sorted(want.keys() - got.keys()):
        problems.append("missing: " + name)
    for name in sorted(got.keys() - want.keys()):
        problems.append("extra: " + name)
    for name in sorted(want.keys() & got.keys()):
        a, b = want[name], got[name]
        if a.is_dir() != b.is_dir():
            problems.append("kind differs: " + name)
        elif a.is_file() and a.read_bytes() != b.read_bytes():
            problems.append("content differs: " + name)
    return problems


class E2ECase(unittest.TestCase):
    """Base of every end-to-end case: a temporary folder and the tools."""

    maxDiff = None

    def setUp(self):
        # In the guest, only the shared folder is seen by both sides.
        self.tmp = Path(tempfile.mkdtemp(prefix="sfx-e2e-", dir=guestlink.GUEST_WORK if IN_GUEST else None))
        if not os.environ.get("SFX_KEEP_TEMP"):
            self.addCleanup(shutil.rmtree, self.tmp, True)

    def small_file_system(self, kilobytes):
        """A tmpfs of `kilobytes` mounted on a new folder of the case: a
        volume of its own below the drive's root.  Needs root; the case is
        skipped without it."""
        folder = self.tmp / "small"
        folder.mkdir()
        if os.geteuid() != 0:
            raise unittest.SkipTest("mounting a small file system needs root")
        done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dk" % kilobytes, "tmpfs", str(folder)],
                              capture_output=True, text=True)
        if done.returncode != 0:
            raise unittest.SkipTest("cannot mount a tmpfs here: " + done.stderr.strip())
        self.addCleanup(subprocess.run, ["umount", "-l", str(folder)])
        return folder

    # ---- making distributables -------------------------------------------------

    def make_files(self, folder, files):
        """Writes {relative path: bytes or text} under `folder` (made in the
        case's folder when relative); answers the folder."""
        folder = self.tmp / folder
        folder.mkdir(parents=True, exist_ok=True)
        for name, content in files.items():
            path = folder / name
            path.parent.mkdir(parents=True, exist_ok=True)
            if isinstance(content, str):
                content = content.encode("utf-8")
            path.write_bytes(content)
        return folder

    def make_zip(self, files, name="input.zip", method=zipfile.ZIP_DEFLATED):
        """A ZIP archive made by Python's zipfile from {name: content}."""
        path = self.tmp / name
        with zipfile.ZipFile(path, "w", method) as archive:
            for entry, content in files.items():
                archive.writestr(entry, content)
        return path

    def pack(self, source, name="setup.exe", **options):
        """Runs sfxpack on a folder or .zip; keyword options become command
        line options (title="x" is --title x, no_dialog=True is --no-dialog;
        False and None are left out).  Answers the distributable's path."""
        if not SFXPACK.is_file():
            raise unittest.SkipTest("sfxpack not built: %s" % SFXPACK)
        out = self.tmp / name
        command = [str(SFXPACK), "--stub", str(STUB)]
        for key, value in options.items():
            if value is None or value is False:
                continue
            command.append("--" + key.replace("_", "-"))
            if value is not True:
                command.append(str(value))
        command += ["-o", str(out), str(source)]
        done = subprocess.run(command, capture_output=True, text=True)
        if done.returncode != 0:
            raise AssertionError("sfxpack failed (%d): %s\n%s"
                                 % (done.returncode, " ".join(command), done.stderr))
        return out

    def pack_hello(self, name="setup.exe", **options):
        """The example folder packed with the given options."""
        return self.pack(EXAMPLES / "hello", name, **options)

    def stub_copy(self, name="bare.exe"):
        """The stub alone, without appended data."""
        if not STUB.is_file():
            raise unittest.SkipTest("stub not built: %s" % STUB)
        return Path(shutil.copy(STUB, self.tmp / name))

    # ---- running ---------------------------------------------------------------------

    def session(self):
        session = Session()
        self.addCleanup(session.close)
        return session

    def run_exe(self, exe, args="", cwd=None, env=None, own_name=None):
        """Starts `exe` as a shell would: its Wine path in double quotes,
        then `args`.  `own_name` puts another name on the command line (the
        file started is still `exe`); `cwd` defaults to the case's folder."""
        command_line = '"%s"' % winpath(own_name if own_name is not None else exe)
        if args:
            command_line += " " + args
        return self.session().start(command_line, cwd=cwd or self.tmp,
                                    app=exe if own_name is not None else None, env=env)

    # ---- checks -----------------------------------------------------------------------

    def assert_message_box(self, box, text, caption, icon, buttons=None):
        """A message box with exactly this text and caption, this system
        icon and these buttons ({id: text}; default: OK alone)."""
        self.assertEqual(box.cls, "#32770", box.describe())
        self.assertEqual(box.caption, caption, box.describe())
        self.assertEqual(box.message, text, box.describe())
        self.assertEqual(box.icon, icon, box.describe())
        self.assertEqual(box.buttons, buttons or {IDOK: "OK"}, box.describe())

    def assert_error_box(self, box, row, caption=ERROR_CAPTION, system_text=False):
        """The warning box of a report without a name: message `row`, and
        the system's description after it when `system_text`."""
        if system_text:
            self.assertTrue(box.message.startswith(MESSAGES[row]), box.describe())
            self.assertGreater(len(box.message), len(MESSAGES[row]), box.describe())
            self.assert_message_box(box, box.message, caption, "warning")
        else:
            self.assert_message_box(box, MESSAGES[row], caption, "warning")

    def assert_error_exit(self, session, row, code, system_text=False):
        """The run ends on message `row` in a warning box; OK gives exit
        `code`."""
        box = session.wait_window()
        self.assert_error_box(box, row, system_text=system_text)
        box.click(IDOK)
        self.assertEqual(session.exit_code(), code)

    def assert_main_dialog(self, window, title):
        """The main dialog (folder box 101, start and close buttons) with
        this caption."""
        self.assertEqual(window.cls, "#32770", window.describe())
        self.assertEqual(window.caption, title, window.describe())
        for control_id in (FOLDER_EDIT, IDOK, IDCANCEL):
            self.assertTrue(window.control(control_id).visible, window.describe())

    def close_main_dialog(self, session, window):
        """Close before any extraction: the run ends as cancelled."""
        window.click(IDCANCEL)
        self.assertEqual(session.exit_code(), EXIT_CANCELLED)

    def assert_same_tree(self, expected, actual):
        problems = compare_trees(expected, actual)
        self.assertEqual(problems, [], "trees differ: %s vs %s" % (expected, actual))

    def unzip(self, archive, dest):
        """Extracts with Info-ZIP unzip, the reference for extracted trees."""
        dest = Path(dest)
        dest.mkdir(parents=True, exist_ok=True)
        subprocess.run(["unzip", "-qq", "-o", str(archive), "-d", str(dest)], check=True)
        return dest
