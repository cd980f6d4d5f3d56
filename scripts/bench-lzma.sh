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
python3 scripts/callgrind.py run "$OUT" bench_lzma "$BUILD/bench/bench_lzma" count "$OUT" || {
    echo "bench_lzma count failed (see $OUT/valgrind.bench_lzma.log)"
    exit 1
}
python3 - "$OUT" <<'PY'
import sys
sys.path.insert(0, "scripts")
from callgrind import counts, sizes
out = sys.argv[1]
found = counts(out, "bench_lzma")
print()
print("LZMA decoding, instructions per byte of output (callgrind, x86-64 -O2)")
print(f"{'corpus':<18}{'ours':>9}{'liblzma':>9}{'liblzma/ours':>14}")
for key, n in sizes(out, "bench_lzma").items():
    o, l = found.get("ours " + key), found.get("liblzma " + key)
    if o and l:
        print(f"{key:<18}{o / n:>9.2f}{l / n:>9.2f}{l / o:>14.2f}")
PY
