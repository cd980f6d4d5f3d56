#!/usr/bin/env bash
# Line and branch coverage of the portable core (src/util, src/crc,
# src/inflate, src/lzma, src/archive and the portable files of src/report)
# from the unit tests and one run of every fuzz seed, in a build of its own
# (build/cover): the checked core with gcc's counters, the fuzz targets on
# the standalone driver.  Prints the figures per file and in all; the HTML
# report with each line lands in build/cover/html/index.html.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${SFX_COVER_BUILD:-build/cover}
JOBS=${JOBS:-$(nproc)}
FUZZ_TARGETS=(header zipdir paths inflate lzma)

cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Debug -DSFX_COVERAGE=ON -DSFX_FUZZ_WITH_LIBFUZZER=OFF >/dev/null
# Counts from earlier builds and runs would add to these (or clash with a
# rebuilt program's, when the build lists the unit tests by running them).
find "$BUILD" -name '*.gcda' -delete
cmake --build "$BUILD" -j "$JOBS" --target sfx_unit_tests fuzz_seeds "${FUZZ_TARGETS[@]/#/fuzz_}" >/dev/null

find "$BUILD" -name '*.gcda' -delete
"$BUILD/tests/unit/sfx_unit_tests" --gtest_brief=1 >/dev/null
for t in "${FUZZ_TARGETS[@]}"; do
    "$BUILD/fuzz/bin/fuzz_$t" -runs=0 "$BUILD/fuzz/seeds/$t" >/dev/null 2>&1
done

FILTERS=(--root . --filter 'src/(util|crc|inflate|lzma|archive|report)/' --exclude '.*_win32\.cpp$'
         --exclude-unreachable-branches --exclude-throw-branches)
mkdir -p "$BUILD/html"
gcovr "${FILTERS[@]}" --html-details "$BUILD/html/index.html" "$BUILD" >/dev/null
echo "== lines"
gcovr "${FILTERS[@]}" "$BUILD"
echo "== branches"
gcovr "${FILTERS[@]}" --branches "$BUILD"
