#!/usr/bin/env bash
# What `make demo` runs after the build: packs examples/hello/ into
# dist/hello-setup.exe, runs it under Wine on a private display, answers its
# windows as a user would, and reports what happened (windows and their
# texts, screenshots, exit code, files extracted).
#
# The release stub is 32-bit and this machine's Wine runs 64-bit programs
# only, so the demo packs the 64-bit twin, built from the same sources.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/wine-env.sh

OUT=dist/hello-setup.exe
TARGET=/tmp/sfx-hello-demo
SHOTS=build/demo
rm -rf "$TARGET" "$SHOTS"
mkdir -p "$SHOTS"

dist/sfxpack --arch 64 --title "Hello Demo" --folder "Z:${TARGET//\//\\}" \
    --no-dialog --create-folder --summary -o "$OUT" examples/hello
echo "demo: packed examples/hello into $OUT ($(stat -c %s "$OUT") bytes)"

wine_env_lock
trap wine_env_stop EXIT
wine_env_start
python3 scripts/demo.py "$OUT" "$TARGET" examples/hello "$SHOTS"
