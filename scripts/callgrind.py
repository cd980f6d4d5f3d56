#!/usr/bin/env python3
"""Instruction counts of a benchmark's measured pieces, under callgrind.

The program (bench/count_inflate, `bench_lzma count`) marks each piece with
Counting() and Counted(name) (bench/counting.h) and prints a line
"KEY BYTES" for each corpus it decoded.

    callgrind.py run OUT TAG PROGRAM [ARGUMENT...]

runs PROGRAM under callgrind with counting off at the start; the dumps go
to OUT/cg.TAG.N, its output to OUT/sizes.TAG and valgrind's own to
OUT/valgrind.TAG.log; the exit status is the program's.  The tables of
scripts/bench-count.sh and scripts/bench-lzma.sh read a run back with
counts(OUT, TAG) and sizes(OUT, TAG).
"""
import glob
import os
import re
import subprocess
import sys


def dumps(out, tag):
    return glob.glob(os.path.join(out, "cg.%s.*" % glob.escape(tag)))


def run(out, tag, command):
    for old in dumps(out, tag):
        os.remove(old)
    with open(os.path.join(out, "sizes." + tag), "wb") as sizes_file, \
            open(os.path.join(out, "valgrind.%s.log" % tag), "wb") as log:
        return subprocess.run(["valgrind", "--tool=callgrind", "--collect-atstart=no", "--compress-strings=no",
                               "--compress-pos=no", "--callgrind-out-file=" + os.path.join(out, "cg." + tag)]
                              + command, stdout=sizes_file, stderr=log).returncode


def counts(out, tag):
    """{name given to Counted: instructions} of a run."""
    found = {}
    for path in dumps(out, tag):
        with open(path, errors="replace") as f:
            text = f.read()
        name = re.search(r"^desc: Trigger: Client Request: (.*)$", text, re.M)
        total = re.search(r"^(?:summary|totals): (\d+)", text, re.M)
        if name and total:
            found[name.group(1)] = int(total.group(1))
    return found


def sizes(out, tag):
    """{corpus key: bytes of output}, in the order the program printed them."""
    found = {}
    path = os.path.join(out, "sizes." + tag)
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                key, size = line.split()
                found[key] = int(size)
    return found


if __name__ == "__main__":
    if len(sys.argv) < 5 or sys.argv[1] != "run":
        sys.exit(__doc__)
    sys.exit(run(sys.argv[2], sys.argv[3], sys.argv[4:]))
