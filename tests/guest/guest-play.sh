#!/bin/sh
# Runs in the guest, in a case's folder: plays driver.in line by line against
# the i686 test driver and writes each JSON answer to the transcript ($1).
# Played one line at a time because a later line may name a window that only
# an earlier answer knows: "@last" stands for the handle of the last window
# a `wait` answered with.
transcript=$1
rm -f to-driver from-driver
mkfifo to-driver from-driver
wine /share/sfxdriver.exe <to-driver >from-driver 2>driver.err &
exec 3>to-driver 4<from-driver
last=none
while IFS= read -r line; do
    case "$line" in
        *@last*) line="${line%%@last*}$last${line#*@last}" ;;
    esac
    printf '%s\n' "$line" >&3
    if ! IFS= read -r reply <&4; then
        echo '{"ok":false,"error":"the driver ended early"}' >>"$transcript"
        break
    fi
    printf '%s\n' "$reply" >>"$transcript"
    case "$reply" in
        *'"window":{"hwnd":"'*)
            last=${reply#*\"window\":\{\"hwnd\":\"}
            last=${last%%\"*}
            ;;
    esac
done <driver.in
echo quit >&3
exec 3>&- 4<&-
wait
