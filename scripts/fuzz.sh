#!/usr/bin/env bash
# A short fuzz run of the Deflate decoder against its plain model (see
# fuzz/fuzz_inflate.cpp): libFuzzer under AddressSanitizer and UBSan when
# clang is there, else the standalone driver over the seed inputs.
#   scripts/fuzz.sh [seconds]      (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_TO_RUN=${1:-60}
OUT=${FUZZ_DIR:-build/fuzz}
mkdir -p "$OUT/corpus"
python3 fuzz/make_seeds.py "$OUT/seeds" >/dev/null
SOURCES="fuzz/fuzz_inflate.cpp src/inflate/*.cpp src/util/paths.cpp src/port/native/port_native.cpp"
FLAGS="-std=c++17 -O1 -g -Isrc -Itests/unit -fno-omit-frame-pointer"
if command -v clang++ >/dev/null; then
    clang++ $FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined $SOURCES -o "$OUT/fuzz_inflate"
    "$OUT/fuzz_inflate" -max_total_time="$SECONDS_TO_RUN" -max_len=4096 -timeout=10 -artifact_prefix="$OUT/" \
        "$OUT/corpus" "$OUT/seeds"
else
    g++ $FLAGS -DSFX_FUZZ_STANDALONE -fsanitize=address,undefined -fno-sanitize-recover=all $SOURCES -o "$OUT/fuzz_inflate"
    "$OUT/fuzz_inflate" "$OUT"/seeds/*
fi
