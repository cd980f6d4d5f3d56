#!/usr/bin/env bash
# The fixture of the guest tests: builds the emulated 32-bit system if this
# machine has none for the current recipe (minutes, once), then runs the
# end-to-end cases of KIND (smoke or release) against the 32-bit stub in one
# boot (release.py). The per-case tests then only report what the run kept.
# Usage: guest-setup.sh RUN_DIR KIND
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
run=$1
kind=$2
started=$SECONDS
bash "$root/scripts/guest/build-guest.sh"
echo "guest-setup: guest ready after $((SECONDS - started))s"
mkdir -p "$run"
status=0
python3 "$here/release.py" run "$run" "$kind" || status=$?
if [[ ! -f $run/results/complete ]]; then
    echo "guest-setup: the guest run did not finish (status $status)"
    tail -n 40 "$run/share/guest.log" "$run/share/console.log" 2>/dev/null || true
    exit 1
fi
cat "$run/share/guest.log"
echo "guest-setup: done after $((SECONDS - started))s"
