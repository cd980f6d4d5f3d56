#!/usr/bin/env python3
"""sfxpack.exe under Wine against the native sfxpack: the same inputs and
options must give the same distributable, byte for byte.

Two parts.  The pack suite (test_sfxpack.py) runs with a twin in place of
sfxpack: each call runs the native packer, whose answers the suite checks
as always, then sfxpack.exe with the same arguments, its paths written the
Windows way (Z:\\..., backslashes), and compares exit status and output
file; what the Windows build refuses on purpose (--method lzma, --repack of
bzip2 and the like) must be refused naming the Linux packer.  Then the
cases below, which only make sense on two hosts: names in three scripts,
the code-page tables, the console.

Run by CTest: test_windows.py --sfxpack PATH --sfxpack-exe PATH --source-dir PATH
Inside scripts/wine-env.sh's environment, or it makes one for itself.
"""
import argparse
import json
import os
import select
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

SKIPPED = 77
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "..", "tests", "e2e"))
import wineenv  # noqa: E402
from wineenv import windows_path  # noqa: E402
NATIVE = EXE = SOURCE_DIR = None

# What the Windows build says when it refuses on purpose.
LINUX_PACKER = "Linux sfxpack"


def windows_argument(argument):
    """Paths, alone or after OPTION=, in the Windows form; the rest as it is."""
    head, equals, tail = argument.partition("=")
    if equals and tail.startswith("/") and head.startswith("--"):
        return head + "=" + windows_path(tail)
    if argument.startswith("/") and os.path.exists(os.path.dirname(argument.rstrip("/")) or "/"):
        return windows_path(argument)
    return argument


WINE = "wine"


def wine(arguments, **kwargs):
    return subprocess.run([WINE] + arguments, capture_output=True, **kwargs)


# --- the twin ------------------------------------------------------------------

def beside(place, program):
    """A copy of `program` in the folder `place`, so that each packer looks
    for its default stubs where the suite put the one it runs."""
    copy = os.path.join(place, os.path.basename(program) + (".twin" if not program.endswith(".exe") else ""))
    if not os.path.exists(copy) or os.path.getsize(copy) != os.path.getsize(program):
        shutil.copy2(program, copy)
    return copy


def twin(invoked, arguments):
    """Runs both packers; passes the native one's answer on, logs the comparison."""
    place = os.path.dirname(os.path.abspath(invoked))
    native = subprocess.run([beside(place, os.environ["SFX_TWIN_NATIVE"])] + arguments, capture_output=True)
    sys.stdout.buffer.write(native.stdout)
    sys.stderr.buffer.write(native.stderr)
    if "--sign" not in " ".join(arguments):
        try:
            compare(beside(place, os.environ["SFX_TWIN_EXE"]), arguments, native)
        except Exception as error:          # noqa: BLE001 - any fault of the twin is a finding
            log({"arguments": arguments, "outcome": "differs", "why": "twin failed: %r" % error})
    return native.returncode


def log(record):
    with open(os.environ["SFX_TWIN_LOG"], "a") as f:
        f.write(json.dumps(record) + "\n")


def output_of(arguments):
    for i, argument in enumerate(arguments[:-1]):
        if argument in ("-o", "--output"):
            return i + 1
    return None


def judge(exe, windows, arguments, native, out, record):
    """One run of sfxpack.exe, its outcome put into `record`."""
    if out is not None:
        root, extension = os.path.splitext(out)
        mine = os.path.abspath(root + ".win" + extension)
    result = wine([exe] + windows)
    record["windows"] = result.returncode
    stderr = result.stderr.decode("utf-8", "replace")
    wants_lzma = any(a in ("lzma", "--method=lzma") for a in arguments)
    if wants_lzma or (result.returncode == 1 and native.returncode == 0 and LINUX_PACKER in stderr):
        # Refused on purpose: it must say so, and name the Linux packer.
        purpose = result.returncode == 1 and LINUX_PACKER in stderr
        record.update(outcome="refused" if purpose else "differs", why=stderr[-300:])
    elif result.returncode != native.returncode:
        record.update(outcome="differs", why="exit status %d, native %d: %s" % (
            result.returncode, native.returncode, stderr[-300:]))
    elif out is not None and native.returncode == 0:
        with open(out, "rb") as a, open(mine, "rb") as b:
            same = a.read() == b.read()
        record.update(outcome="same" if same else "differs", why="" if same else "the distributables differ")
    else:
        record.update(outcome="same", why="")
    if out is not None and os.path.exists(mine):
        os.remove(mine)


def names_an_input(arguments, at):
    """Whether the output at `at` exists and is, or lies in, another
    argument: both packers must refuse to write it, so the Windows one is
    given that very file."""
    out = arguments[at]
    if not os.path.isfile(out):
        return False
    for i, argument in enumerate(arguments):
        if i == at or not os.path.exists(argument):
            continue
        if os.path.samefile(argument, out) or (os.path.isdir(argument) and os.path.realpath(out).startswith(
                os.path.realpath(argument) + os.sep)):
            return True
    return False


def compare(exe, arguments, native):
    at = output_of(arguments)
    windows = [windows_argument(a) for a in arguments]
    out = None
    if at is not None:
        out = arguments[at]
        root, extension = os.path.splitext(out)
        if not names_an_input(arguments, at):
            windows[at] = windows_argument(os.path.abspath(root + ".win" + extension))
    record = {"arguments": [a if len(a) < 80 else a[:40] + "..." for a in arguments], "native": native.returncode}
    # What no Windows can be given: a command line past 32767 characters,
    # a file name that is not text (Wine makes one up for it).
    if sum(len(a) + 3 for a in windows) > 32767 or b"is not UTF-8 text" in native.stderr:
        record.update(outcome="host", why="Windows cannot be given these arguments or names")
        log(record)
        return
    # A Wine program on a loaded machine now and then dies before it has
    # done anything, as the end-to-end cases know; a fault of the packer
    # differs both times, so a difference is looked at once more.
    for attempt in (1, 2):
        judge(exe, windows, arguments, native, out, record)
        record["attempts"] = attempt
        if record["outcome"] != "differs":
            break
    log(record)


# --- cases for two hosts ---------------------------------------------------------

def read_or_none(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


class TwoHosts(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="sfxpack-windows-")
        cls.stub = os.path.join(SOURCE_DIR, "dist", "sfxstub32.exe")
        if not os.path.exists(cls.stub):
            raise unittest.SkipTest("the stubs are not built (dist/)")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def pack_both(self, source, *options):
        """Packs on both hosts; returns (native result, exe result, native bytes, exe bytes)."""
        lin, win = os.path.join(self.work, "lin.exe"), os.path.join(self.work, "win.exe")
        for path in (lin, win):
            if os.path.exists(path):
                os.remove(path)
        native = subprocess.run([NATIVE, "--stub", self.stub, "-o", lin] + list(options) + [source],
                                capture_output=True)
        exe = wine([EXE, "--stub", windows_path(self.stub), "-o", windows_path(win)] + list(options) +
                   [windows_path(source)])
        return native, exe, read_or_none(lin), read_or_none(win)

    def test_names_in_three_scripts(self):
        source = os.path.join(self.work, "scripts")
        names = ["café/crème brûlée.txt", "Документы/отчёт.txt", "日本語/資料.txt", "plain.txt"]
        for name in names:
            os.makedirs(os.path.dirname(os.path.join(source, name)), exist_ok=True)
            with open(os.path.join(source, name), "w", encoding="utf-8") as f:
                f.write(name)
            os.utime(os.path.join(source, name), (1700000000, 1700000000))
        native, exe, lin, win = self.pack_both(source)
        self.assertEqual(native.returncode, 0, native.stderr)
        self.assertEqual(exe.returncode, 0, exe.stderr)
        self.assertEqual(lin, win)
        with zipfile.ZipFile(os.path.join(self.work, "win.exe")) as archive:
            listed = {info.filename: info for info in archive.infolist()}
            for name in names:
                self.assertEqual(archive.read(name).decode("utf-8"), name)
        # Latin fits code pages 437 and 1252 and is stored in 437; the
        # others only fit UTF-8, with bit 11.
        self.assertFalse(listed["café/crème brûlée.txt"].flag_bits & 0x800)
        self.assertTrue(listed["Документы/отчёт.txt"].flag_bits & 0x800)
        self.assertTrue(listed["日本語/資料.txt"].flag_bits & 0x800)

    def test_code_page_tables(self):
        """Every character a page holds packs to the same bytes on both
        hosts; one it lacks is refused on both; bytes a page leaves
        undefined are shown alike when --inspect reads them in it."""
        source = os.path.join(self.work, "one")
        os.makedirs(source, exist_ok=True)
        with open(os.path.join(source, "a.txt"), "w") as f:
            f.write("a")
        for page in (437, 850, 866, 1250, 1251, 1252, 1253, 1257, 932, 936):
            with self.subTest(page=page):
                # Python gives some of 932's undefined bytes a C1 control or a
                # private-use character; neither packer does.
                held = "".join(sorted(c for c in {bytes([b]).decode("cp%d" % page, "ignore") for b in range(0x20, 0x100)}
                                      if c and not "\x7f" <= c <= "\x9f" and not "\ue000" <= c <= "\uf8ff"))
                if page in (932, 936):
                    held += "日本語の漢字中文字符" if page == 932 else "中文字符简体汉字"
                native, exe, lin, win = self.pack_both(source, "--codepage", str(page), "--oem-codepage",
                                                       str(page), "--title", held)
                self.assertEqual(native.returncode, 0, native.stderr)
                self.assertEqual(exe.returncode, 0, exe.stderr)
                self.assertEqual(lin, win)
                lacking = "\u0e01"
                native, exe, _, _ = self.pack_both(source, "--codepage", str(page), "--title", "x" + lacking)
                self.assertEqual((native.returncode, exe.returncode), (1, 1))
                self.assertIn(b"U+0E01", exe.stderr)
        # 1252's text read as 1253 and 874 meets bytes they leave undefined.
        # (Not 1255: Windows has since given its 0xCA a character, which
        # Linux's table lacks, so the two packers show that byte apart.)
        everything = "".join(bytes([b]).decode("cp1252", "ignore") for b in range(0x20, 0x100) if b != 0x7F)
        native, exe, lin, win = self.pack_both(source, "--title", everything)
        self.assertEqual(lin, win)
        for page in ("1253", "874"):
            with self.subTest(inspect=page):
                shown = [subprocess.run([NATIVE, "--inspect", os.path.join(self.work, "lin.exe"), "--codepage", page],
                                        capture_output=True).stdout,
                         wine([EXE, "--inspect", windows_path(os.path.join(self.work, "win.exe")), "--codepage",
                               page]).stdout]
                titles = [[line for line in out.decode("utf-8").splitlines() if line.startswith("title:")]
                          for out in shown]
                self.assertEqual(titles[0], titles[1])
                self.assertIn("\\x", titles[0][0])

    def test_paths_the_windows_way(self):
        """Forward and back slashes, a drive-relative name and the current
        folder all name the same files."""
        source = os.path.join(self.work, "paths")
        os.makedirs(os.path.join(source, "in"), exist_ok=True)
        with open(os.path.join(source, "in", "x.txt"), "w") as f:
            f.write("x")
        os.utime(os.path.join(source, "in", "x.txt"), (1700000000, 1700000000))
        shutil.copy(self.stub, os.path.join(source, "stub.exe"))
        outputs = []
        for out, stub, folder in (("a.exe", "stub.exe", "in"), (".\\b.exe", ".\\stub.exe", ".\\in\\"),
                                  (windows_path(source) + "/c.exe", windows_path(source) + "/stub.exe",
                                   windows_path(source).replace("\\", "/") + "/in")):
            result = wine([EXE, "--stub", stub, "-o", out, folder], cwd=source)
            self.assertEqual(result.returncode, 0, result.stderr)
            name = out.replace("\\", "/").split("/")[-1]
            with open(os.path.join(source, name), "rb") as f:
                outputs.append(f.read())
        self.assertEqual(outputs[0], outputs[1])
        self.assertEqual(outputs[0], outputs[2])
        missing = wine([EXE, "--stub", "stub.exe", "-o", "no\\such\\x.exe", "in"], cwd=source)
        self.assertEqual(missing.returncode, 1)
        self.assertIn(b"does not exist", missing.stderr)

    def test_dos_attributes(self):
        """Read-only, hidden and system are stored as Windows gives them;
        Linux has only read-only, from the owner's write permission."""
        source = os.path.join(self.work, "attributes")
        os.makedirs(source, exist_ok=True)
        for name, flag in (("h.txt", "+h"), ("s.txt", "+s"), ("r.txt", "+r"), ("n.txt", None)):
            with open(os.path.join(source, name), "w") as f:
                f.write(name)
            if flag:
                wine(["cmd", "/c", "attrib", flag, windows_path(os.path.join(source, name))])
        shown = wine(["cmd", "/c", "attrib", windows_path(source) + "\\*"]).stdout.decode("utf-8", "replace")
        if " H " not in shown:
            self.skipTest("Wine keeps no DOS attributes on this file system: " + shown)
        native, exe, _, _ = self.pack_both(source)
        self.assertEqual((native.returncode, exe.returncode), (0, 0), exe.stderr)
        attributes = []
        for packed in ("lin.exe", "win.exe"):
            with zipfile.ZipFile(os.path.join(self.work, packed)) as archive:
                attributes.append({i.filename: i.external_attr & 0xFF for i in archive.infolist()})
        self.assertEqual(attributes[1], {"h.txt": 0x22, "s.txt": 0x24, "r.txt": 0x21, "n.txt": 0x20})
        self.assertEqual(attributes[0], {"h.txt": 0x20, "s.txt": 0x20, "r.txt": 0x21, "n.txt": 0x20})

    def test_reserved_and_long_names(self):
        """A packed folder's CON or aux.txt is a file to read, not a device, and
        is refused as on Linux; a path past 3,000 characters packs."""
        reserved = os.path.join(self.work, "reserved")
        os.makedirs(os.path.join(reserved, "sub"), exist_ok=True)
        for name in ("sub/CON", "aux.txt", "ok.txt"):
            with open(os.path.join(reserved, name), "w") as f:
                f.write(name)
        deep = os.path.join(self.work, "deep")
        path = deep
        while len(path) < 3150:
            path = os.path.join(path, "d" * 200)
        os.makedirs(path, exist_ok=True)
        with open(os.path.join(path, "f.txt"), "w") as f:
            f.write("deep")
        native, exe, _, _ = self.pack_both(reserved)
        self.assertEqual((native.returncode, exe.returncode), (1, 1), exe.stderr)
        self.assertEqual(exe.stderr.decode().replace("\r\n", "\n"), native.stderr.decode())
        self.assertIn('cannot pack "sub/CON": the name holds the name of a Windows device', native.stderr.decode())
        native, exe, lin, win = self.pack_both(deep)
        self.assertEqual((native.returncode, exe.returncode), (0, 0), exe.stderr)
        self.assertEqual(lin, win)

    def test_sign_gives_the_path_whole(self):
        """The output's name reaches the signing program as one argument,
        whatever cmd.exe would make of it, where {} stands quoted or bare; a
        batch file, which cmd.exe runs, gets a name cmd.exe reads only
        through SFXPACK_FILE."""
        folder = os.path.join(self.work, "sign")
        os.makedirs(os.path.join(folder, "in"), exist_ok=True)
        with open(os.path.join(folder, "in", "a.txt"), "w") as f:
            f.write("a")
        with open(os.path.join(folder, "record.bat"), "w", newline="\r\n") as f:
            f.write('@echo var: "%SFXPACK_FILE%"\n@echo arg: %1\n@exit /b 3\n')
        names = ["tool setup.exe", "a&mkdir PWNED&.exe", "R&D Tools Setup.exe", "a;mkdir PWNED;.exe",
                 "$(mkdir PWNED).exe", "`mkdir PWNED`.exe", "%PATH%.exe", "x^y.exe", "it's.exe", "-rf.exe"]
        program = windows_path(EXE)
        templates = ['"%s" --inspect "{}"' % program, "%s --inspect {}" % program, "sfxpack --inspect {}",
                     'record.bat "{}"', "record.bat"]
        for name in names:
            given = ("./" if name[0] == "-" else "") + name + ".tmp-"
            for template in templates:
                with self.subTest(name=name, template=template):
                    result = wine([EXE, "--stub", windows_path(self.stub), "-o", name, "--sign", template, "in"],
                                  cwd=folder, stdin=subprocess.DEVNULL)
                    shown = result.stdout.decode("utf-8", "replace")
                    self.assertEqual(result.returncode, 1, result.stderr)
                    if not template.startswith("record.bat"):
                        self.assertIn("file: " + given, shown)
                    elif "{}" in template and any(c in name for c in "&|^%!"):
                        self.assertIn(b"cmd.exe acts on", result.stderr)
                        self.assertNotIn("var:", shown)
                    else:
                        self.assertIn("var: \"" + given if "%" not in name else "var:", shown)
                        self.assertIn("arg: " + ('"' + given if " " in name else given) if "{}" in template
                                      else "arg: \r", shown)
                    self.assertFalse(os.path.exists(os.path.join(folder, "PWNED")))

    def test_console_shows_every_script(self):
        """On a console the text goes out as UTF-16: written as UTF-8 bytes
        it would show as code page 437's letters."""
        master, slave = os.openpty()
        program = subprocess.Popen([WINE, EXE, "--stub", windows_path(self.stub), "-o",
                                    windows_path(os.path.join(self.work, "t.exe")), "--title", "日本語",
                                    windows_path(self.stub)], stdin=slave, stdout=slave, stderr=slave)
        os.close(slave)
        shown = b""
        while select.select([master], [], [], 30)[0]:
            try:
                chunk = os.read(master, 4096)
            except OSError:                 # the program ended and closed the terminal
                break
            if not chunk:
                break
            shown += chunk
        os.close(master)
        self.assertEqual(program.wait(timeout=30), 1)
        self.assertIn("U+65E5 '日'", shown.decode("utf-8", "replace"))

    def test_redirected_output_is_utf8(self):
        result = wine([EXE, "--stub", windows_path(self.stub), "-o", windows_path(os.path.join(self.work, "t.exe")),
                       "--title", "日本語", windows_path(self.stub)])
        self.assertEqual(result.returncode, 1)
        self.assertIn("U+65E5 '日'", result.stderr.decode("utf-8"))


# --- the run ---------------------------------------------------------------------

def run_suite(work):
    """The pack suite with the twin as its sfxpack; returns (passed, records)."""
    wrapper = os.path.join(work, "sfxpack")
    with open(wrapper, "w") as f:
        f.write('#!/bin/sh\nexec "%s" "%s" --twin "$0" "$@"\n' % (sys.executable, os.path.abspath(__file__)))
    os.chmod(wrapper, 0o755)
    os.environ.update(SFX_TWIN_NATIVE=NATIVE, SFX_TWIN_EXE=EXE, SFX_TWIN_LOG=os.path.join(work, "twin.log"))
    suite = subprocess.run([sys.executable, os.path.join(HERE, "test_sfxpack.py"), "--sfxpack", wrapper,
                            "--source-dir", SOURCE_DIR])
    records = []
    if os.path.exists(os.environ["SFX_TWIN_LOG"]):
        with open(os.environ["SFX_TWIN_LOG"]) as f:
            records = [json.loads(line) for line in f]
    return suite.returncode == 0, records


class PackSuiteOnBothHosts(unittest.TestCase):
    def test_the_suite_packs_alike(self):
        work = tempfile.mkdtemp(prefix="sfxpack-twin-")
        try:
            passed, records = run_suite(work)
        finally:
            shutil.rmtree(work)
        self.assertTrue(passed, "the pack suite failed with the twin")
        differing = [r for r in records if r["outcome"] == "differs"]
        counts = {kind: sum(r["outcome"] == kind for r in records) for kind in ("same", "refused", "host", "differs")}
        print("twin: %(same)d calls alike, %(refused)d refused on purpose, %(host)d beyond what Windows can be "
              "given, %(differs)d differing" % counts)
        # Most of the suite packs; a twin that compared little compared nothing.
        self.assertGreater(counts["same"], 100)
        self.assertGreater(counts["refused"], 0)
        self.assertEqual(differing, [], "\n".join(json.dumps(r, ensure_ascii=False) for r in differing))


def main():
    global NATIVE, EXE, SOURCE_DIR
    if len(sys.argv) > 2 and sys.argv[1] == "--twin":
        sys.exit(twin(sys.argv[2], sys.argv[3:]))
    parser = argparse.ArgumentParser()
    parser.add_argument("--sfxpack", required=True)
    parser.add_argument("--sfxpack-exe", required=True)
    parser.add_argument("--source-dir", required=True)
    args, rest = parser.parse_known_args()
    NATIVE, EXE = os.path.abspath(args.sfxpack), os.path.abspath(args.sfxpack_exe)
    SOURCE_DIR = os.path.abspath(args.source_dir)
    if not os.path.exists(EXE) or not shutil.which("wine"):
        print("test_windows: %s or wine missing; nothing to compare" % EXE)
        sys.exit(SKIPPED)
    wineenv.enter(__file__, sys.argv[1:])
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
