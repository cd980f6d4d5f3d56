#!/usr/bin/env bash
# What `make test` runs after the build: every test through CTest (native
# unit tests, the end-to-end cases under Wine, and whatever else registers
# itself), on a display and wineserver started here and stopped on any exit,
# so CTest's summary line ends the output and its status is ours.
set -uo pipefail
cd "$(dirname "$0")/.."
source scripts/wine-env.sh

wine_env_lock
trap wine_env_stop EXIT
wine_env_start || { echo "test: could not prepare Wine" >&2; exit 1; }

ctest --test-dir build/native --output-on-failure -j "$(nproc)"
