#!/usr/bin/env bash
# What `make bench` runs after the build: the decoder and CRC-32 benchmark
# against zlib and libdeflate (timed ratios, then instruction counts under
# callgrind, scripts/bench-count.sh), the LZMA decoder against liblzma (the
# same two, scripts/bench-lzma.sh), then the 64-bit stub under Wine against
# native unzip on a 7,000-file tree and a 130 MB file (figures only; no pass
# mark is timed).  Arguments go to the decoder benchmark; SFX_BENCH_COUNT=0
# leaves the counts out, SFX_BENCH_E2E=0 the Wine part.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/native}
cmake --build "$BUILD" --target bench_inflate >/dev/null
"$BUILD/bench/bench_inflate" "$@"
echo
bash scripts/bench-lzma.sh
if [[ ${SFX_BENCH_COUNT:-1} != 0 ]]; then
    echo
    bash scripts/bench-count.sh
fi
if [[ ${SFX_BENCH_E2E:-1} != 0 ]]; then
    echo
    python3 scripts/bench-e2e.py
fi
