#!/usr/bin/env python3
"""Instructions a program runs, counted from QEMU user mode's log, where
valgrind cannot run the program (an i386 binary on a kernel without 32-bit
support).  Reads `qemu-i386-static -d in_asm,exec,nochain -D /dev/stdout`
output on stdin: the translation log gives each block's instruction count,
the execution log each run of a block and the symbol it belongs to.  Prints
the total of the symbols not named in SKIP (start-up, file reading), then
the largest symbols."""

import collections
import re
import sys

SKIP = re.compile(r"^(main|_IO_|_dl_|__libc|__tunables|_nl_|__init|_init|__x86|memmove|memcpy|fread|fopen|"
                  r"__GI|_start|__sbrk|sbrk|brk|__brk|__mm|__open|__read|__fstat|_fxstat|__new|operator|_ZN|_ZSt|_Zn)")
TRACE = re.compile(r"^Trace \d+: \S+ \[[0-9a-f]+/([0-9a-f]+)/[0-9a-f]+/[0-9a-f]+\] ?(.*)$")


def main():
    size, counts = {}, collections.Counter()
    block = None
    for line in sys.stdin:
        if line.startswith("Trace"):
            m = TRACE.match(line)
            if m:
                counts[m.group(2) or "?"] += size.get(int(m.group(1), 16), 0)
        elif line.startswith("0x"):
            pc = int(line.split(":")[0], 16)
            if block is None:
                block = pc
                size[block] = 0
            size[block] += 1
        else:
            block = None
    kept = {k: v for k, v in counts.items() if not SKIP.match(k)}
    print(sum(kept.values()))
    for name, n in sorted(kept.items(), key=lambda kv: -kv[1])[:12]:
        print(n, name)


main()
