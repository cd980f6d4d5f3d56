#!/bin/sh
# First and only process of the emulated 32-bit system. No service manager runs,
# so a boot costs seconds: mount what Wine needs, run the script that the host
# left in the 9p share (tag "share"), power off. What runs is decided by the
# share, so the disk image does not change when the tests do.
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev 2>/dev/null
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
hostname sfxguest

modprobe 9pnet_virtio
modprobe 9p
mkdir -p /share
if mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 share /share; then
    sh /share/guest-run.sh >/share/guest.log 2>&1
    echo "sfx-guest: script ended with $?" >/dev/console
    umount /share
else
    echo "sfx-guest: no share to run" >/dev/console
fi
sync
mount -o remount,ro / 2>/dev/null
sync
echo o >/proc/sysrq-trigger
sleep 60
