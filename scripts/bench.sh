#!/usr/bin/env bash
# What `make bench` runs after the build: the decoder and CRC-32 benchmark
# against zlib and libdeflate (figures only; no pass mark is timed).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/native}
cmake --build "$BUILD" --target bench_inflate >/dev/null
"$BUILD/bench/bench_inflate" "$@"
