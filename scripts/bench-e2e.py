#!/usr/bin/env python3
"""End-to-end benchmark: the 64-bit stub under Wine against native unzip.

    scripts/bench-e2e.py [--runs N] [--keep] [--work DIR]

Beside unzip, the stub is held against sfxmincall (bench/mincall), a
Win32 program of ours that makes only the calls extracting the same tree
cannot do without, from memory: its time under Wine is what Wine itself
costs, so stub/mincall is the stub's own overhead.

Two archives are made the same way on every run of this script (a seeded
choice among the files of this machine): a tree of 7,000 files of mixed
sizes, text from /usr/share/doc and /usr/include and binaries from /usr/lib,
and one 130 MB file mixing both.  Each is zipped with `zip -r -6` and packed
with sfxpack (`--arch 64 --no-dialog --create-folder`, an absolute Z: folder), then
extracted into a fresh folder by the stub under Wine and by `unzip -q -o`,
best of N runs each.  The two trees must be equal.  A further, untimed run
of the stub samples its memory: the whole archive is mapped, so the
file-backed part of its resident set grows with the archive, while its
private memory (heap, window, tables) must not.

The stub runs in the Wine environment of scripts/wine-env.sh with a warm
wineserver, so its times include Wine's process start but not the server's.
The stub's start alone is shown on the row of a one-file archive.

SFX_STUB and SFX_PACK name other builds than dist/sfxstub64.exe and
dist/sfxpack.  Figures only: nothing here passes or fails on a time.
"""

import argparse
import filecmp
import math
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1]
sys.path.insert(0, str(ROOT / "tests" / "e2e"))
import wineenv  # noqa: E402
from wineenv import winpath  # noqa: E402
DIST = ROOT / "dist"
STUB = Path(os.environ.get("SFX_STUB", DIST / "sfxstub64.exe"))
MINCALL = Path(os.environ.get("SFX_MINCALL", ROOT / "build" / "win64" / "bench" / "mincall" / "sfxmincall.exe"))
SFXPACK = Path(os.environ.get("SFX_PACK", DIST / "sfxpack"))

SEED = 20240607
TREE_FILES = 7000
TREE_FOLDERS = 40            # top-level folders; each has up to 8 below it
BIG_FILE_BYTES = 130_000_000
SMALLEST, LARGEST = 32, 128 * 1024   # file sizes of the tree, log-uniform
TEXT_SHARE = 0.7             # share of text files in the tree and the big file
SEGMENT = 1 << 20            # the big file is made of pieces this long
STUB_TIMEOUT = 900           # seconds; a stub that shows a window never ends
MEMORY_POLL = 0.005          # seconds between two looks at /proc


# ---- the corpus ------------------------------------------------------------

def source_files(roots, suffix_filter):
    """Regular files under `roots`, sorted, so a seeded choice among them is
    the same on every run on this machine."""
    found = []
    for root in roots:
        for folder, _, names in os.walk(root):
            for name in names:
                path = os.path.join(folder, name)
                if os.path.isfile(path) and not os.path.islink(path) and suffix_filter(name):
                    try:
                        size = os.path.getsize(path)
                    except OSError:
                        continue
                    if size >= 256:
                        found.append((path, size))
    found.sort()
    return found


class Pool:
    """Files to cut pieces from."""

    def __init__(self, files, rng):
        if not files:
            raise SystemExit("bench-e2e: no source files found for the corpus")
        self.files = files
        self.rng = rng

    def piece(self, length):
        """`length` bytes: slices of seeded files from seeded offsets."""
        out = bytearray()
        while len(out) < length:
            path, size = self.rng.choice(self.files)
            want = min(length - len(out), size)
            offset = self.rng.randrange(size - want + 1)
            with open(path, "rb") as f:
                f.seek(offset)
                out += f.read(want)
        return bytes(out)


def safe_name(name):
    """A name every file system and Windows accept, and no tool rewrites."""
    kept = "".join(c if c.isascii() and (c.isalnum() or c in "._-") else "_" for c in name)
    return kept[:40].strip(".") or "file"   # Windows drops a trailing dot


def make_pools(rng):
    text = source_files(["/usr/share/doc", "/usr/include", "/usr/share/common-licenses"],
                        lambda name: not name.endswith((".gz", ".xz", ".bz2", ".zip", ".png")))
    binary = source_files(["/usr/lib"], lambda name: ".so" in name)
    return Pool(text, rng), Pool(binary, rng)


def make_tree(folder, text, binary, rng):
    folders = ["d%02d" % i if i < 4 else "d%02d/%s" % (i, "/".join(
        "s%d" % rng.randrange(8) for _ in range(rng.randrange(1, 4)))) for i in range(TREE_FOLDERS)]
    total = 0
    for i in range(TREE_FILES):
        is_text = rng.random() < TEXT_SHARE
        pool = text if is_text else binary
        size = int(math.exp(rng.uniform(math.log(SMALLEST), math.log(LARGEST))))
        if rng.random() < 0.01:
            size = 0
        data = pool.piece(size)
        name = safe_name(os.path.basename(rng.choice(pool.files)[0]))
        path = folder / rng.choice(folders) / ("%04d_%s" % (i, name))
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        total += size
    return total


def make_big_file(folder, text, binary, rng):
    folder.mkdir(parents=True, exist_ok=True)
    with open(folder / "big.bin", "wb") as f:
        left = BIG_FILE_BYTES
        while left:
            n = min(SEGMENT, left)
            f.write((text if rng.random() < TEXT_SHARE else binary).piece(n))
            left -= n
    return BIG_FILE_BYTES


# ---- running ---------------------------------------------------------------

def zip_folder(source, archive):
    subprocess.run(["zip", "-q", "-r", "-6", str(archive), "."], cwd=source, check=True)


def pack(archive, exe, target):
    command = [str(SFXPACK), "--arch", "64", "--no-dialog", "--create-folder", "--title", "bench-e2e",
               "--folder", winpath(target), "-o", str(exe), str(archive)]
    if "SFX_STUB" in os.environ:
        command[1:3] = ["--stub", str(STUB)]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)


def fresh(folder):
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)


def run_stub(exe, target, sample=False):
    """Extracts into a fresh `target`: the seconds taken and, when
    sampling, the memory figures (kB) of the process."""
    fresh(target)
    start = time.perf_counter()
    proc = subprocess.Popen(["wine", str(exe)], cwd=target.parent, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    peaks = {}
    sampler = None
    if sample:
        sampler = threading.Thread(target=sample_memory, args=(proc, peaks), daemon=True)
        sampler.start()
    try:
        code = proc.wait(STUB_TIMEOUT)
    except subprocess.TimeoutExpired:
        proc.kill()
        raise SystemExit("bench-e2e: the stub did not end within %d s (a window open?)"
                         % STUB_TIMEOUT)
    seconds = time.perf_counter() - start
    if sampler:
        sampler.join()
    if code != 0:
        raise SystemExit("bench-e2e: the stub ended with %d" % code)
    return seconds, peaks


def sample_memory(proc, peaks):
    """Highest VmHWM, RssAnon and RssFile of the process while it runs.
    /usr/bin/wine execs the loader, which runs the program in the same
    process, so the pid stays the stub's."""
    status = "/proc/%d/status" % proc.pid
    while proc.poll() is None:
        try:
            with open(status) as f:
                for line in f:
                    key, _, value = line.partition(":")
                    if key in ("VmHWM", "RssAnon", "RssFile"):
                        peaks[key] = max(peaks.get(key, 0), int(value.split()[0]))
                    elif key == "Name":
                        peaks["name"] = value.strip()
        except (OSError, ValueError):
            pass
        time.sleep(MEMORY_POLL)


def write_call_list(archive, path):
    """The entries of `archive` as sfxmincall reads them, with the
    attributes the stub gives each file."""
    lines = []
    with zipfile.ZipFile(archive) as z:
        for info in z.infolist():
            name = info.filename.rstrip("/").replace("/", "\\")
            if info.is_dir():
                lines.append("D " + name)
            else:
                attributes = (info.external_attr & 0x27) or 0x80
                lines.append("F %d %x %s" % (info.file_size, attributes, name))
    path.write_text("\n".join(lines) + "\n")


def run_mincall(calls, target):
    fresh(target)
    start = time.perf_counter()
    subprocess.run(["wine", str(MINCALL), winpath(calls)], cwd=target, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return time.perf_counter() - start


def run_unzip(archive, target):
    fresh(target)
    start = time.perf_counter()
    subprocess.run(["unzip", "-q", "-o", str(archive), "-d", str(target)], check=True)
    return time.perf_counter() - start


def same_trees(a, b):
    """Names and bytes; times are the end-to-end cases' business."""
    def walk(root):
        return sorted(str(p.relative_to(root)) for p in root.rglob("*"))
    if walk(a) != walk(b):
        return False
    return all(filecmp.cmp(a / name, b / name, shallow=False)
               for name in walk(a) if (a / name).is_file())


def measure(name, source, work, runs, rows):
    archive = work / (name + ".zip")
    exe = work / (name + ".exe")
    stub_out = work / (name + "-stub")
    unzip_out = work / (name + "-unzip")
    if not archive.exists():
        zip_folder(source, archive)
    pack(archive, exe, stub_out)
    calls = work / (name + ".calls")
    write_call_list(archive, calls)
    mincall_out = work / (name + "-mincall")
    # The three take turns within each round, so a busy spell of the
    # machine falls on all of them alike.
    unzip_times, stub_times, mincall_times = [], [], []
    for _ in range(runs):
        unzip_times.append(run_unzip(archive, unzip_out))
        stub_times.append(run_stub(exe, stub_out)[0])
        mincall_times.append(run_mincall(calls, mincall_out))
    unzip_best, stub_best, mincall_best = min(unzip_times), min(stub_times), min(mincall_times)
    if not same_trees(unzip_out, stub_out):
        raise SystemExit("bench-e2e: %s: the stub's tree differs from unzip's" % name)
    _, peaks = run_stub(exe, stub_out, sample=True)
    files = sum(1 for p in source.rglob("*") if p.is_file())
    size = sum(p.stat().st_size for p in source.rglob("*") if p.is_file())
    rows.append((name, files, size / 1e6, archive.stat().st_size / 1e6, unzip_best, mincall_best, stub_best,
                 stub_best / unzip_best, stub_best / mincall_best, peaks))
    for target in (stub_out, unzip_out, mincall_out):
        shutil.rmtree(target, ignore_errors=True)


def print_rows(rows):
    print("%-12s %6s %8s %8s %8s %8s %8s %8s %8s %9s %9s %9s" % (
        "archive", "files", "data MB", "zip MB", "unzip s", "mincall", "stub s", "stub/unz",
        "stub/min", "peak RSS", "private", "mapped"))
    for name, files, size, zipped, unzip_s, mincall_s, stub_s, ratio, floor, peaks in rows:
        def mb(key):
            return "%7.1f M" % (peaks[key] / 1024) if key in peaks else "%9s" % "?"
        print("%-12s %6d %8.1f %8.1f %8.3f %8.3f %8.3f %8.2f %8.2f %s %s %s" % (
            name, files, size, zipped, unzip_s, mincall_s, stub_s, ratio, floor, mb("VmHWM"),
            mb("RssAnon"), mb("RssFile")))
    print("mincall: the necessary Win32 calls alone, from memory (bench/mincall), under the same Wine;")
    print("peak RSS: VmHWM of the stub's process; private: highest RssAnon seen (heap, stacks,")
    print("Wine's own data); mapped: highest RssFile seen (the mapped archive and the DLLs);")
    print("process sampled: %s." % ", ".join(sorted({row[-1].get("name", "?") for row in rows})))


# ---- main ------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3,
                        help="timed runs of each side (the best is shown)")
    parser.add_argument("--work",
                        help="folder for the corpus and archives (default: a temporary one)")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    args = parser.parse_args()
    for path in (STUB, SFXPACK, MINCALL):
        if not path.is_file():
            raise SystemExit("bench-e2e: %s is missing (make build)" % path)
    wineenv.enter(__file__, sys.argv[1:])

    work = Path(args.work or tempfile.mkdtemp(prefix="sfx-bench-e2e-")).resolve()
    work.mkdir(parents=True, exist_ok=True)
    try:
        rng = random.Random(SEED)
        text, binary = make_pools(rng)
        tree, big, tiny = work / "tree", work / "big", work / "tiny"
        if not tree.exists():
            print("bench-e2e: making %d files in %s" % (TREE_FILES, tree), flush=True)
            make_tree(tree, text, binary, rng)
        if not big.exists():
            print("bench-e2e: making a %d MB file" % (BIG_FILE_BYTES // 1_000_000), flush=True)
            make_big_file(big, text, binary, rng)
        if not tiny.exists():
            tiny.mkdir()
            (tiny / "one.txt").write_bytes(b"the cost of starting the stub under Wine\n")
        rows = []
        for name, source in (("7000-files", tree), ("130MB-file", big), ("1-file", tiny)):
            print("bench-e2e: timing %s" % name, flush=True)
            measure(name, source, work, args.runs, rows)
        print()
        wine = subprocess.run(["wine", "--version"], capture_output=True, text=True).stdout.strip()
        print("stub: %s under %s, best of %d; unzip -q -o natively" % (STUB, wine, args.runs))
        print_rows(rows)
    finally:
        if args.keep or args.work:
            print("bench-e2e: work folder kept: %s" % work)
        else:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
