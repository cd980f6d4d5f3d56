#!/usr/bin/env bash
# The LZMA part of `make bench`: the timed table of bench_lzma, then
# instructions per byte of output under callgrind for ours and liblzma on the
# same compressed corpora (SFX_BENCH_COUNT=0 leaves the counts out).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/native}
OUT=${COUNT_DIR:-build/bench-count}/lzma
cmake --build "$BUILD" --target bench_lzma >/dev/null
"$BUILD/bench/bench_lzma" "$@"
[[ ${SFX_BENCH_COUNT:-1} != 0 ]] || exit 0
mkdir -p "$OUT"
[[ -f $OUT/text-6.lzma ]] || "$BUILD/bench/bench_lzma" dump "$OUT"
rm -f "$OUT"/cg.*
valgrind --tool=callgrind --collect-atstart=no --compress-strings=no --compress-pos=no --callgrind-out-file="$OUT/cg" \
    "$BUILD/bench/bench_lzma" count "$OUT" > "$OUT/sizes" 2>"$OUT/valgrind.log" || {
    echo "bench_lzma count failed (see $OUT/valgrind.log)"
    exit 1
}
python3 - "$OUT" <<'PY'
import glob, re, sys
out = sys.argv[1]
counts = {}
for f in glob.glob(f"{out}/cg.*"):
    text = open(f, errors="replace").read()
    m = re.search(r"^desc: Trigger: Client Request: (.*)$", text, re.M)
    t = re.search(r"^(?:summary|totals): (\d+)", text, re.M)
    if m and t:
        counts[m.group(1)] = int(t.group(1))
print()
print("LZMA decoding, instructions per byte of output (callgrind, x86-64 -O2)")
print(f"{'corpus':<18}{'ours':>9}{'liblzma':>9}{'liblzma/ours':>14}")
for line in open(f"{out}/sizes"):
    key, n = line.split()
    o, l = counts.get("ours " + key), counts.get("liblzma " + key)
    if o and l:
        print(f"{key:<18}{o / int(n):>9.2f}{l / int(n):>9.2f}{l / o:>14.2f}")
PY
