#!/usr/bin/env bash
# Instructions per byte of output under callgrind (part of `make bench`):
# the compressed corpora come from bench_inflate, count_inflate decodes them
# once per decoder.  Ours is counted three times: as the benchmark builds it
# (x86-64, -O2), and with the stub's flags (-Os) for x86-64 and for i386
# Linux (the Debian cross compiler), which is the release's own code.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/native}
OUT=${COUNT_DIR:-build/bench-count}
mkdir -p "$OUT/data"
cmake --build "$BUILD" --target bench_inflate count_inflate >/dev/null
[[ -f $OUT/data/text-6.deflate ]] || "$BUILD/bench/bench_inflate" dump "$OUT/data"

SOURCES="bench/count_inflate.cpp src/inflate/*.cpp src/crc/crc.cpp src/crc/crc_clmul.cpp src/util/paths.cpp src/util/bytes.cpp src/port/native/port_native.cpp src/port/native/pagecodec_iconv.cpp"
STUB_FLAGS="-std=c++17 -Os -fno-exceptions -fno-rtti -fno-tree-loop-distribute-patterns -Isrc -Itests/model -DNDEBUG"
g++ $STUB_FLAGS $SOURCES -o "$OUT/count_os64"
builds=("x86-64 -O2:$BUILD/bench/count_inflate" "x86-64 -Os:$OUT/count_os64")
# The i686 build is counted from the log of QEMU's user mode, which runs the
# code the release runs: valgrind's 32-bit x86 support stops at SSSE3 and
# claims a Core 2, so under it the CRC would take the table path instead of
# the carry-less one.  QEMU is slow: only the corpora in COUNT_I686 (default
# text-6 binaries-6; "none" for none).  Without QEMU, valgrind counts it where
# the kernel runs 32-bit programs, with that caveat.
QEMU_CORPORA=${COUNT_I686:-text-6 binaries-6}
rm -f "$OUT"/qemu.*
if command -v i686-linux-gnu-g++ >/dev/null; then
    i686-linux-gnu-g++ $STUB_FLAGS -static $SOURCES -o "$OUT/count_os32"
    if command -v qemu-i386-static >/dev/null && [[ $QEMU_CORPORA != none ]]; then
        for c in $QEMU_CORPORA; do
            mkdir -p "$OUT/one-$c"
            ln -sf "../data/$c.deflate" "../data/$c.crc" "$OUT/one-$c/"
            qemu-i386-static -d in_asm,exec,nochain -D /dev/stdout "$OUT/count_os32" "$OUT/one-$c" once 2>&1 |
                python3 scripts/qemu-count.py > "$OUT/qemu.$c"
        done
    elif valgrind --tool=none "$OUT/count_os32" >/dev/null 2>&1 || [[ $? == 2 ]]; then
        builds+=("i686 -Os (table CRC):$OUT/count_os32")
    fi
else
    echo "(i686-linux-gnu-g++ missing: no i686 figures; scripts/setup.sh installs it)"
fi

for b in "${builds[@]}"; do
    name=${b%%:*}
    exe=${b#*:}
    tag=${name// /_}
    python3 scripts/callgrind.py run "$OUT" "$tag" "$exe" "$OUT/data" ||
        echo "$name: count_inflate failed (see $OUT/valgrind.$tag.log)"
done

python3 - "$OUT" "${builds[@]}" <<'PY'
import glob, sys
sys.path.insert(0, "scripts")
from callgrind import counts, sizes
out = sys.argv[1]
builds = [b.split(":")[0] for b in sys.argv[2:]]
data = {b: (counts(out, b.replace(" ", "_")), sizes(out, b.replace(" ", "_"))) for b in builds}
main = builds[0]
c0, s0 = data[main]
print("Instructions per byte of output (callgrind), decoding with the CRC-32")
head = f"{'corpus':<18}" + "".join(f"{'ours ' + b:>16}" for b in builds) + f"{'zlib':>9}{'libdefl':>9}{'zlib/ours':>11}{'ldef/ours':>11}"
print(head)
for key in sorted(s0, key=lambda k: (["text", "binaries", "incompressible", "repetitive", "crc"].index(k.split("-")[0]), k)):
    if key == "crc":
        continue
    n = s0[key]
    row = f"{key:<18}"
    for b in builds:
        c, _ = data[b]
        v = c.get("ours " + key)
        row += f"{v / n:>16.2f}" if v else f"{'-':>16}"
    z, l, o = c0.get("zlib " + key), c0.get("libdeflate " + key), c0.get("ours " + key)
    row += f"{z / n:>9.2f}{l / n:>9.2f}{z / o:>11.2f}{l / o:>11.2f}" if z and l and o else ""
    print(row)
qemu = sorted(glob.glob(f"{out}/qemu.*"))
if qemu:
    print()
    print("The release's decoder: i686 -Os (counted from QEMU's log), beside x86-64 -Os and -O2 (callgrind)")
    print(f"{'corpus':<18}{'i686 -Os':>10}{'x86-64 -Os':>12}{'x86-64 -O2':>12}")
    os_counts = data.get("x86-64 -Os", ({}, {}))[0]
    for path in qemu:
        key = path.split("qemu.", 1)[1]
        n = s0.get(key)
        total = int(open(path).readline() or 0)
        if n and total:
            a, b = os_counts.get("ours " + key), c0.get("ours " + key)
            print(f"{key:<18}{total / n:>10.2f}{a / n if a else 0:>12.2f}{b / n if b else 0:>12.2f}")
if "crc" in s0:
    n = s0["crc"]
    print()
    print("CRC-32 alone, instructions per byte (32 KiB pieces)")
    print(f"{'build':<14}{'ours':>9}{'ours table':>12}{'zlib':>9}{'libdefl':>9}")
    for b in builds:
        c, _ = data[b]
        f = lambda k: f"{c[k] / n:>9.3f}" if k in c else f"{'-':>9}"
        print(f"{b:<14}{f('ours crc')}{f('ours-table crc'):>12}{f('zlib crc')}{f('libdeflate crc')}")
PY
