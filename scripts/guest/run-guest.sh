#!/usr/bin/env bash
# Boots the cached 32-bit guest with a host folder shared as 9p tag "share"; the
# guest's init runs SHARE/guest-run.sh, leaves what it writes in SHARE (its output
# in SHARE/guest.log) and powers off. The serial console goes to SHARE/console.log.
# Usage: run-guest.sh [--guest DIR] [--writable] [--timeout SECONDS] [--link SOCKET] SHARE
# --link adds a virtio port named "sfx.link", served by qemu on the Unix socket
# SOCKET: the line through which the host's harness talks to the guest.
# Without --writable the disk is read through a snapshot, so every run starts
# from the same booted prefix and a run never changes the cache.
set -euo pipefail
source "$(dirname "$0")/recipe.sh"

guest=$GUEST_DIR
snapshot=on
timeoutSeconds=600
link=()
while (($#)); do
    case "$1" in
        --guest) guest=$2; shift 2 ;;
        --writable) snapshot=off; shift ;;
        --timeout) timeoutSeconds=$2; shift 2 ;;
        --link)
            link=(-device virtio-serial-pci -chardev "socket,id=link,path=$2,server=on,wait=off"
                  -device virtserialport,chardev=link,name=sfx.link)
            shift 2 ;;
        -*) echo "run-guest: unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
if (($# != 1)); then
    echo "usage: run-guest.sh [--guest DIR] [--writable] [--timeout SECONDS] [--link SOCKET] SHARE" >&2
    exit 2
fi
share=$(cd "$1" && pwd)
for f in vmlinuz initrd.img disk.img; do
    if [[ ! -f $guest/$f ]]; then
        echo "run-guest: no guest in $guest (run scripts/guest/build-guest.sh)" >&2
        exit 2
    fi
done
[[ -f $share/guest-run.sh ]] || { echo "run-guest: $share/guest-run.sh missing" >&2; exit 2; }
rm -f "$share/guest.log" "$share/console.log"

# TCG only (no KVM here). QEMU 7.2's TCG with SMAP on kills every wine32 process
# at its first iret, hence -smap. panic=1 with -no-reboot turns a guest panic
# into a prompt exit instead of a hang until the timeout.
started=$SECONDS
status=0
timeout -k 10 "$timeoutSeconds" qemu-system-i386 \
    -machine pc -accel tcg -cpu max,-smap -smp 1 -m 1024 \
    -nographic -no-reboot -nic none -monitor none \
    -serial "file:$share/console.log" \
    -kernel "$guest/vmlinuz" -initrd "$guest/initrd.img" \
    -append "root=/dev/vda rw console=ttyS0 init=/sbin/sfx-init panic=1 quiet" \
    -drive "file=$guest/disk.img,format=raw,if=virtio,snapshot=$snapshot" \
    -virtfs "local,path=$share,mount_tag=share,security_model=none,id=share" \
    "${link[@]}" \
    </dev/null || status=$?
echo "run-guest: guest ran $((SECONDS - started))s (qemu status $status)" >&2
if ((status == 124)); then
    echo "run-guest: the guest did not power off within ${timeoutSeconds}s" >&2
fi
exit "$status"
