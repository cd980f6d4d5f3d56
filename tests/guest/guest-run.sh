#!/bin/sh
# Runs in the emulated 32-bit system, started by its init from the 9p share:
# gives Wine a display and a warm server, plays every case folder that the
# host prepared (tests/guest/smoke.py) and leaves, per case, the driver's
# transcript, the time taken and the extracted tree in /share/results.
. /share/wine-env.sh
# DOS times are local times; the host's reference extraction runs in UTC too.
export TZ=UTC
CASE_SECONDS=240
results=/share/results
rm -rf "$results"
mkdir -p "$results" /tmp/sfx

Xvfb :99 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
tries=0
while [ ! -S /tmp/.X11-unix/X99 ] && [ $tries -lt 300 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
wineserver -p
echo "guest: $(uname -m), $(wine --version)"

for dir in /share/cases/*/; do
    name=$(basename "$dir")
    work=/tmp/sfx/$name
    result=$results/$name
    mkdir -p "$result"
    cp -a "$dir." "$work"
    started=$(date +%s)
    (cd "$work" && timeout -k 5 $CASE_SECONDS sh /share/guest-play.sh "$result/transcript")
    status=$?
    echo $(($(date +%s) - started)) >"$result/seconds"
    echo $status >"$result/status"
    echo "guest: $name ended with $status after $(cat "$result/seconds")s"
    cp "$work/driver.err" "$result/" 2>/dev/null
    [ -d "$work/out" ] && cp -a "$work/out" "$result/out"
    if [ $status -ne 0 ]; then
        # A case that hung leaves Wine processes behind; start the next afresh.
        wineserver -k
        wineserver -p
    fi
done
wineserver -k
echo complete >"$results/complete"
