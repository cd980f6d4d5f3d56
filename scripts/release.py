#!/usr/bin/env python3
"""The release files of `make release`, the same bytes from every build of one
commit:

  sfx-VERSION-windows.zip       sfxpack.exe, both stubs, README, LICENSE, the header format
  sfx-VERSION-setup.exe         that zip as a distributable, packed by sfxpack itself
  sfx-VERSION-linux-x86_64.tar.gz
                                bin/sfxpack, share/sfx/ (the stubs, where sfxpack looks
                                for them), share/man/man1/sfxpack.1, share/doc/sfx/

Names are sorted, every time is SOURCE_DATE_EPOCH or else the last commit's
time, the owner is root, and nothing of the machine (umask, zone, user) gets in.

  release.py --dist DIR --source DIR --out DIR --version VERSION
"""
import argparse
import gzip
import io
import os
import subprocess
import sys
import tarfile
import time
import zipfile

DOS_EPOCH = 315532800  # 1980-01-01 00:00:00 UTC, the earliest time a ZIP holds
# What a publisher reads, in both packages: the README links to them.
PUBLISHER_DOCS = ("deploying.md", "header-format.md", "packing-in-ci.md", "packing.md", "windows-packer.md")

def fail(message):
    sys.exit("release: " + message)


def release_time(source):
    text = os.environ.get("SOURCE_DATE_EPOCH")
    if text is None:
        try:
            text = subprocess.run(["git", "-C", source, "log", "-1", "--format=%ct"], check=True,
                                  capture_output=True, text=True).stdout.strip()
        except (OSError, subprocess.CalledProcessError):
            fail("no SOURCE_DATE_EPOCH and no git history to take the time from; set SOURCE_DATE_EPOCH")
    if not text.isdigit():
        fail("SOURCE_DATE_EPOCH is %r; it must be a count of seconds since 1970 in decimal" % text)
    return int(text)


def read(path):
    if not os.path.isfile(path):
        fail("%s is missing" % path)
    with open(path, "rb") as f:
        return f.read()


def windows_zip(files, top, when):
    """files: (name inside top, bytes).  MS-DOS attributes, as a Windows tool writes them."""
    stamp = time.gmtime(max(when, DOS_EPOCH))[:6]
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w") as archive:
        for name, data in sorted(files):
            info = zipfile.ZipInfo(top + "/" + name, stamp)
            info.create_system = 0
            info.external_attr = 0x20
            info.compress_type = zipfile.ZIP_DEFLATED
            archive.writestr(info, data, compresslevel=9)
    return out.getvalue()


def linux_tarball(files, top, when):
    """files: (path inside top, bytes, executable).  Folders get entries of their own."""
    folders = set()
    for name, _, _ in files:
        parts = name.split("/")[:-1]
        for i in range(len(parts) + 1):
            folders.add("/".join([top] + parts[:i]))
    entries = [(f, None, True) for f in folders] + [(top + "/" + n, d, x) for n, d, x in files]
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        for name, data, executable in sorted(entries, key=lambda e: e[0]):
            info = tarfile.TarInfo(name)
            info.mtime = when
            info.uid = info.gid = 0
            info.uname = info.gname = "root"
            info.mode = 0o755 if executable else 0o644
            if data is None:
                info.type = tarfile.DIRTYPE
                tar.addfile(info)
            else:
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))
    out = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", fileobj=out, mtime=when, compresslevel=9) as packed:
        packed.write(raw.getvalue())
    return out.getvalue()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--dist", required=True, help="the built sfxpack, sfxpack.exe, stubs and sfxpack.1")
    parser.add_argument("--source", required=True, help="the source tree: README.md, LICENSE, docs/")
    parser.add_argument("--out", required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()
    dist, source, version = args.dist, args.source, args.version
    if not os.path.isfile(os.path.join(dist, "sfxpack.exe")):
        fail("%s is missing: the Windows zip ships the Windows build of sfxpack; build it into %s "
             "and run make release again" % (os.path.join(dist, "sfxpack.exe"), dist))
    when = release_time(source)
    stubs = [(name, read(os.path.join(dist, name))) for name in ("sfxstub32.exe", "sfxstub64.exe")]
    docs = [(name, read(os.path.join(source, name))) for name in ("README.md", "LICENSE")]
    guides = [(n, read(os.path.join(source, "docs", n))) for n in PUBLISHER_DOCS]
    os.makedirs(args.out, exist_ok=True)

    name = "sfx-%s" % version
    zip_path = os.path.join(args.out, name + "-windows.zip")
    win = [("sfxpack.exe", read(os.path.join(dist, "sfxpack.exe")))] + stubs + docs
    write(zip_path, windows_zip(win + [("docs/" + n, d) for n, d in guides], name, when))

    # The setup program unpacks the zip's folder sfx-VERSION where it is run.
    setup_path = os.path.join(args.out, name + "-setup.exe")
    result = subprocess.run([os.path.join(dist, "sfxpack"), "--stub", os.path.join(dist, "sfxstub32.exe"),
                             "-o", setup_path, "--title", "sfx %s" % version,
                             "--description", "sfxpack %s for Windows, the two stubs and their documentation, "
                             "into the folder %s inside the folder below." % (version, name),
                             "--start-button", "Extract", "--summary", zip_path],
                            capture_output=True, text=True)
    if result.returncode != 0:
        fail("sfxpack could not pack %s:\n%s" % (setup_path, result.stderr))

    linux = [("bin/sfxpack", read(os.path.join(dist, "sfxpack")), True),
             ("share/man/man1/sfxpack.1", read(os.path.join(dist, "sfxpack.1")), False)]
    linux += [("share/sfx/" + n, d, False) for n, d in stubs]
    linux += [("share/doc/sfx/" + n, d, False) for n, d in docs]
    linux += [("share/doc/sfx/" + n, d, False) for n, d in guides]
    tar_path = os.path.join(args.out, name + "-linux-x86_64.tar.gz")
    write(tar_path, linux_tarball(linux, name + "-linux-x86_64", when))
    for path in (zip_path, setup_path, tar_path):
        print("release: wrote %s (%d bytes)" % (path, os.path.getsize(path)))


if __name__ == "__main__":
    main()
