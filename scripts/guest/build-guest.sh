#!/usr/bin/env bash
# Builds, once per machine, the emulated 32-bit system in which dist/sfxstub32.exe
# runs for real: 32-bit code does not run natively here and wine32 under
# qemu-user crashes, but a Debian i386 guest under qemu-system-i386 runs wine32.
# The result (disk image with a booted Wine prefix, kernel, initramfs; ~2 GB) lives
# in the cache folder named by recipe.sh, outside the repository; a second call
# with the same recipe returns at once. Usage: build-guest.sh [--force]
set -euo pipefail
source "$(dirname "$0")/recipe.sh"

SUITE=bookworm
MIRROR=${SFX_GUEST_MIRROR:-http://deb.debian.org/debian}
BINFMT=/proc/sys/fs/binfmt_misc
BINFMT_NAME=sfx-guest-i386
# The i386 ELF executable pattern that qemu's own binfmt configuration uses.
I386_MAGIC='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
I386_MASK='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

force=0
[[ "${1:-}" == --force ]] && force=1

work=$GUEST_DIR.build
root=$work/root
binfmtMountedHere=0
started=$SECONDS

Step() { echo "build-guest: [$((SECONDS - started))s] $*" >&2; }

UnmountChroot() {
    local m
    for m in dev/pts dev proc sys; do
        if mountpoint -q "$root/$m" 2>/dev/null; then umount -l "$root/$m"; fi
    done
}

# The i386 binaries of the guest's second stage and package scripts run through
# qemu-i386-static. The F flag opens the interpreter now, so it need not be
# copied into the new root. Registered only while building, then removed.
RegisterI386() {
    if [[ ! -e $BINFMT/register ]]; then
        mount -t binfmt_misc binfmt_misc "$BINFMT"
        binfmtMountedHere=1
    fi
    [[ -e $BINFMT/$BINFMT_NAME ]] && echo -1 >"$BINFMT/$BINFMT_NAME"
    printf ':%s:M::%s:%s:/usr/bin/qemu-i386-static:F' \
        "$BINFMT_NAME" "$I386_MAGIC" "$I386_MASK" >"$BINFMT/register"
}

UnregisterI386() {
    if [[ -e $BINFMT/$BINFMT_NAME ]]; then echo -1 >"$BINFMT/$BINFMT_NAME"; fi
    if ((binfmtMountedHere)); then umount "$BINFMT"; binfmtMountedHere=0; fi
}

# The step's log, shown when the build fails: a failed build says why.
stepLog=""

Cleanup() {
    local status=$?
    UnmountChroot
    UnregisterI386
    if ((status != 0)); then
        echo "build-guest: failed (status $status); the half-built guest stays in $work" >&2
        [[ -n $stepLog && -f $stepLog ]] && tail -n 25 "$stepLog" >&2
    fi
}

# The tree, the image and the prefix need about 4.5 GB at the peak.
CheckDiskSpace() {
    local freeMb
    freeMb=$(df -Pm "$GUEST_CACHE_ROOT" | awk 'NR == 2 { print $4 }')
    if ((freeMb < 6144)); then
        echo "build-guest: ${freeMb} MB free under $GUEST_CACHE_ROOT; the guest needs 6 GB" >&2
        return 1
    fi
}

InChroot() {
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
        LC_ALL=C DEBIAN_FRONTEND=noninteractive "$@"
}

GuestPackages() {
    grep -v '^#' "$GUEST_SCRIPTS/packages.txt" | grep -v '^[[:space:]]*$'
}

# dpkg under qemu-user is the slow part of the build: no fsync per file (a
# failed build is thrown away whole), and no manuals, docs or translations,
# which nobody reads in this guest.
TuneDpkg() {
    mkdir -p "$root/etc/dpkg/dpkg.cfg.d"
    cat >"$root/etc/dpkg/dpkg.cfg.d/sfx-guest" <<'END'
force-unsafe-io
path-exclude=/usr/share/doc/*
path-exclude=/usr/share/man/*
path-exclude=/usr/share/info/*
path-exclude=/usr/share/locale/*
path-exclude=/usr/share/lintian/*
END
}

Bootstrap() {
    Step "debootstrap $SUITE i386 (first stage)"
    stepLog=$work/debootstrap.log
    debootstrap --foreign --arch=i386 --variant=minbase "$SUITE" "$root" "$MIRROR" >"$stepLog" 2>&1
    TuneDpkg
    Step "second stage under qemu-i386"
    chroot "$root" /debootstrap/debootstrap --second-stage >>"$work/debootstrap.log" 2>&1
}

InstallPackages() {
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    mount -t proc proc "$root/proc"
    # No service may start inside the chroot.
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod +x "$root/usr/sbin/policy-rc.d"
    local apt=(apt-get -q -y --no-install-recommends -o Dpkg::Options::=--force-confold)
    stepLog=$work/apt.log
    InChroot apt-get -q update >"$stepLog" 2>&1
    Step "initramfs-tools"
    InChroot "${apt[@]}" install initramfs-tools >>"$work/apt.log" 2>&1
    # Only the disk and its filesystem are needed to boot; generating an
    # initramfs with every module takes ~8 minutes under qemu-user.
    echo 'MODULES=list' >"$root/etc/initramfs-tools/conf.d/sfx-guest.conf"
    printf '%s\n' virtio_pci virtio_blk ext4 crc32c_generic >>"$root/etc/initramfs-tools/modules"
    Step "packages: $(GuestPackages | tr '\n' ' ')"
    # shellcheck disable=SC2046
    InChroot "${apt[@]}" install $(GuestPackages) >>"$work/apt.log" 2>&1
    InChroot apt-get clean
    rm -rf "$root"/var/lib/apt/lists/* "$root/usr/sbin/policy-rc.d"
    umount "$root/proc"
}

ConfigureGuest() {
    install -m 755 "$GUEST_SCRIPTS/init.sh" "$root/sbin/sfx-init"
    echo sfxguest >"$root/etc/hostname"
    : >"$root/etc/resolv.conf"
    cp "$root"/boot/vmlinuz-* "$work/vmlinuz"
    cp "$root"/boot/initrd.img-* "$work/initrd.img"
}

# The test runs boot this image read-only (through a snapshot), so it needs room
# for the prefix made below plus what a run writes.
MakeDisk() {
    local usedMb
    usedMb=$(du -sm "$root" | cut -f1)
    Step "disk image from ${usedMb} MB of files"
    truncate -s $((usedMb + 2048))M "$work/disk.img"
    mkfs.ext4 -q -F -L sfxguest -d "$root" "$work/disk.img"
    rm -rf "$root"
}

PreparePrefix() {
    Step "booting the guest once to make the Wine prefix"
    local share=$work/prepare-share
    mkdir -p "$share"
    cp "$GUEST_SCRIPTS/prepare-prefix.sh" "$share/guest-run.sh"
    cp "$GUEST_SCRIPTS/wine-env.sh" "$share/"
    stepLog=$share/console.log
    "$GUEST_SCRIPTS/run-guest.sh" --guest "$work" --writable --timeout 900 "$share"
    if [[ ! -f $share/prefix-ready ]]; then
        echo "build-guest: the guest did not make its Wine prefix" >&2
        tail -n 25 "$share/guest.log" >&2 2>/dev/null || true
        return 1
    fi
    rm -rf "$share"
}

# Earlier recipes' guests are dead weight of ~2 GB each.
PruneOldGuests() {
    local d
    for d in "$GUEST_CACHE_ROOT"/*/; do
        d=${d%/}
        [[ "$d" == "$GUEST_DIR" ]] || rm -rf "$d"
    done
}

Main() {
    mkdir -p "$GUEST_CACHE_ROOT"
    exec 9>"$GUEST_CACHE_ROOT/.lock"
    flock 9
    if [[ -f $GUEST_DIR/ready ]] && ((!force)); then
        echo "build-guest: cached guest $GUEST_DIR" >&2
        return 0
    fi
    trap Cleanup EXIT
    UnmountChroot
    rm -rf "$work"
    CheckDiskSpace
    mkdir -p "$root"
    Step "building the guest in $work"
    RegisterI386
    Bootstrap
    InstallPackages
    UnregisterI386
    ConfigureGuest
    MakeDisk
    PreparePrefix
    date -u +%FT%TZ >"$work/ready"
    rm -rf "$GUEST_DIR"
    mv "$work" "$GUEST_DIR"
    PruneOldGuests
    Step "guest ready in $GUEST_DIR"
}

Main
