#!/bin/sh
# Runs in the emulated 32-bit system, started by its init from the 9p share
# (copied there as guest-run.sh): gives Wine a display and a warm server,
# then serves the host's end-to-end harness over the virtio port "sfx.link",
# one line at a time. The cases themselves run on the host (tests/e2e); the
# guest only lends its 32-bit Wine, so both builds meet the same cases.
#
#   driver       the port becomes the i686 test driver's stdin and stdout
#                until the driver quits; then {"agent":"ended",...}
#   winver V     the Windows version Wine claims from now on (win98, winxp, win10...)
#   end          power off
. /share/wine-env.sh
# DOS times are local times; the host side of the run uses UTC too.
export TZ=UTC
# As on the host (scripts/wine-env.sh): file names in UTF-8, Windows-1252 and
# OEM 437 code pages, the US number and date formats.
export LC_ALL=C.UTF-8

modprobe virtio_console
port=
tries=0
while [ -z "$port" ] && [ $tries -lt 100 ]; do
    for dir in /sys/class/virtio-ports/*; do
        if [ "$(cat "$dir/name" 2>/dev/null)" = sfx.link ] && [ -c "/dev/${dir##*/}" ]; then
            port=/dev/${dir##*/}
        fi
    done
    [ -n "$port" ] || sleep 0.1
    tries=$((tries + 1))
done
if [ -z "$port" ]; then
    echo "guest: no port sfx.link"
    exit 1
fi

Xvfb :99 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
tries=0
while [ ! -S /tmp/.X11-unix/X99 ] && [ $tries -lt 300 ]; do
    sleep 0.1
    tries=$((tries + 1))
done
wineserver -p
version=$(wine --version)
echo "guest: $(uname -m), $version"
mkdir -p /tmp/sfx
cd /tmp/sfx
# D: is the share too, for pictures with a path a user might have.
ln -sfn /share "$WINEPREFIX/dosdevices/d:"

exec 3<>"$port"
printf '{"ok":true,"agent":"ready","wine":"%s","machine":"%s"}\n' "$version" "$(uname -m)" >&3
while IFS= read -r line <&3; do
    case "$line" in
        driver)
            printf '{"ok":true,"agent":"driver"}\n' >&3
            started=$(date +%s)
            wine /share/sfxdriver.exe <&3 >&3 2>>/share/driver.err
            status=$?
            printf '{"ok":true,"agent":"ended","status":%d}\n' $status >&3
            echo "guest: driver ended with $status after $(($(date +%s) - started))s"
            ;;
        "winver "*)
            wine reg add 'HKCU\Software\Wine' /v Version /d "${line#winver }" /f >/dev/null 2>&1
            status=$?
            printf '{"ok":%s,"agent":"winver"}\n' "$([ $status -eq 0 ] && echo true || echo false)" >&3
            echo "guest: Windows version ${line#winver } ($status)"
            ;;
        end)
            break
            ;;
        *)
            printf '{"ok":false,"error":"unknown agent command"}\n' >&3
            ;;
    esac
done
exec 3>&-
wineserver -k
echo "guest: served"
