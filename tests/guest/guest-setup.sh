#!/usr/bin/env bash
# The fixture of the guest tests: builds the emulated 32-bit system if this
# machine has none for the current recipe (minutes, once), prepares the smoke
# cases and runs them all in one boot. The per-case tests then only read what
# the guest left behind. Usage: guest-setup.sh RUN_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
run=$1
started=$SECONDS
bash "$root/scripts/guest/build-guest.sh"
echo "guest-setup: guest ready after $((SECONDS - started))s"
python3 "$here/smoke.py" prepare "$run"
status=0
bash "$root/scripts/guest/run-guest.sh" --timeout 1200 "$run/share" || status=$?
if [[ ! -f $run/share/results/complete ]]; then
    echo "guest-setup: the guest did not finish the cases (status $status)"
    tail -n 40 "$run/share/guest.log" "$run/share/console.log" 2>/dev/null || true
    exit 1
fi
cat "$run/share/guest.log"
echo "guest-setup: done after $((SECONDS - started))s"
