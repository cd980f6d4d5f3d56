#!/usr/bin/env bash
# What `make test` runs after the build: every test through CTest (native
# unit tests, the end-to-end cases under Wine, the guest's smoke set, and
# whatever else registers itself) but the release suite, on a display and
# wineserver started here and stopped on any exit, so CTest's summary line
# ends the output and its status is ours.  `test.sh release` (make
# test-release) runs the release suite alone: every end-to-end case against
# the 32-bit stub in the emulated guest.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/wine-env.sh

wine_env_lock
trap wine_env_stop EXIT
wine_env_start || { echo "test: could not prepare Wine" >&2; exit 1; }

if [[ ${1:-} == release ]]; then
    ctest --test-dir build/native --output-on-failure -L release
else
    ctest --test-dir build/native --output-on-failure -j "$(nproc)" -LE release
fi
