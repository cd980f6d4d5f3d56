#!/usr/bin/env bash
# A fuzz campaign of one target (fuzz/CMakeLists.txt lists them): libFuzzer
# under AddressSanitizer and UBSan when clang is there, else the standalone
# driver, from the target's seeds and what earlier runs kept.
#   scripts/fuzz.sh TARGET [SECONDS]     header, zipdir, paths, inflate, lzma, resources, deflate64 or argfile; default 60 s
#   scripts/fuzz.sh all [SECONDS]        each target in turn
# It builds the native tree first (--no-build skips that, as CTest's smoke
# runs do).  New inputs go to <build>/fuzz/corpus/TARGET, a crashing input to
# <build>/fuzz/crashes/TARGET/; run the target program on that file to see it
# again.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_FIRST=1
if [[ "${1:-}" == --no-build ]]; then
    BUILD_FIRST=0
    shift
fi
TARGET=${1:?usage: scripts/fuzz.sh [--no-build] TARGET|all [SECONDS]}
SECONDS_TO_RUN=${2:-60}
BUILD=${SFX_NATIVE_BUILD:-build/native}

if ((BUILD_FIRST)); then
    [[ -f "$BUILD/CMakeCache.txt" ]] || cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$BUILD" --target fuzz_targets fuzz_seeds -j "${JOBS:-$(nproc)}" >/dev/null
fi

if [[ "$TARGET" == all ]]; then
    for t in header zipdir paths inflate lzma resources deflate64 argfile; do
        "$0" --no-build "$t" "$SECONDS_TO_RUN"
    done
    exit 0
fi

# Longest input each target takes: room for a small distributable, for texts
# past the 260-byte buffers, and for streams of several blocks.
case "$TARGET" in
    header | zipdir | inflate | lzma | deflate64 | argfile) MAX_LEN=4096 ;;
    paths) MAX_LEN=1024 ;;
    resources) MAX_LEN=8192 ;;
    *) echo "fuzz.sh: no target \"$TARGET\" (header, zipdir, paths, inflate, lzma, resources, deflate64, argfile)" >&2; exit 2 ;;
esac

BUILD=$(realpath "$BUILD")
PROGRAM="$BUILD/fuzz/bin/fuzz_$TARGET"
SEEDS="$BUILD/fuzz/seeds/$TARGET"
CORPUS="$BUILD/fuzz/corpus/$TARGET"
CRASHES="$BUILD/fuzz/crashes/$TARGET"
[[ -x "$PROGRAM" ]] || { echo "fuzz.sh: $PROGRAM is missing; run make build" >&2; exit 2; }
mkdir -p "$CORPUS" "$CRASHES"
cd "$CRASHES"   # the standalone driver writes its crash-standalone here
exec "$PROGRAM" -max_total_time="$SECONDS_TO_RUN" -max_len="$MAX_LEN" -timeout=10 -rss_limit_mb=1024 \
    -print_final_stats=1 -artifact_prefix="$CRASHES/" "$CORPUS" "$SEEDS"
