#!/usr/bin/env python3
"""Seed inputs for the fuzz targets, written to OUT/<target>/:

  header   distributables made by sfxpack over a tiny stub (a bare PE32 or
           PE32+ image), one for each base kind, prompt kind and command form,
           behind the byte that picks the base folder;
  zipdir   configuration header + ZIP: archives from Python's zipfile and the
           zip tool, archives with the names the extraction cases refuse
           (climbing, rooted, drive, device, NUL, UTF-8, OEM, over-long), and
           the header and archive of the header seeds, behind the byte that
           picks the target folder;
  paths    folder and relative texts, command lines;
  inflate  raw Deflate streams of every block kind behind the two bytes that
           choose the run;
  resources a small image with an icon group, a manifest and named
           resources before base relocations, the same rewritten by sfxpack
           with an icon and version information, and .ico files, behind the
           byte that picks the reader.
  lzma     method-14 entry data (header and LZMA stream with its end marker)
           at several settings behind the byte that chooses the run and the
           declared size.
  deflate64  raw Deflate streams, and 7-Zip's Deflate64 when it is there.
  argfile  response and configuration files, right and wrong, behind the
           byte that picks the reader.

  make_seeds.py OUT [--sfxpack PATH]   (without sfxpack: no header seeds)
"""
import argparse
import io
import lzma
import os
import random
import shutil
import struct
import subprocess
import tempfile
import zipfile
import zlib

SFX_MAGIC = 0x45537353
HEADER_FIXED = 48


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def bare_stub(plus):
    """A PE image of headers and one section and nothing else: the smallest
    stub sfxpack takes, so the seeds stay a few KiB."""
    opt_size = 240 if plus else 224
    image = bytearray(0x400)
    image[0:2] = b"MZ"
    struct.pack_into("<I", image, 0x3C, 0x40)
    image[0x40:0x44] = b"PE\0\0"
    struct.pack_into("<HHIIIHH", image, 0x44, 0x8664 if plus else 0x14C, 1, 0, 0, 0, opt_size, 0x22)
    opt = 0x58
    struct.pack_into("<H", image, opt, 0x20B if plus else 0x10B)
    struct.pack_into("<I", image, opt + 60, 0x200)                   # SizeOfHeaders
    struct.pack_into("<I", image, opt + (108 if plus else 92), 16)   # NumberOfRvaAndSizes
    section = opt + opt_size
    image[section:section + 8] = b".text\0\0\0"
    struct.pack_into("<IIII", image, section + 8, 0x200, 0x1000, 0x200, 0x200)
    return bytes(image)


def raw_zip(entries):
    """A stored ZIP written byte by byte, so names can hold what zipfile
    would not write (NUL bytes, backslashes, any flags and host system).
    entries: (name bytes, data, general flags, host system, attributes)."""
    out, central = io.BytesIO(), io.BytesIO()
    for name, data, flags, host, attributes in entries:
        offset = out.tell()
        crc = zlib.crc32(data)
        out.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, 0, 0x6000, 0x5A21, crc, len(data), len(data),
                              len(name), 0) + name + data)
        central.write(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, host << 8 | 20, 20, flags, 0, 0x6000, 0x5A21, crc,
                                  len(data), len(data), len(name), 0, 0, 0, 0, attributes, offset) + name)
    start = out.tell()
    out.write(central.getvalue())
    out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central.getvalue()),
                          start, 0))
    return out.getvalue()


def raw_zip64(entries):
    """The same with every size and offset kept in Zip64 extra fields and
    the end record's fields in a Zip64 end record, as streaming writers put
    them even for small archives."""
    out, central = io.BytesIO(), io.BytesIO()
    for name, data in entries:
        offset = out.tell()
        crc = zlib.crc32(data)
        out.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 0, 0x6000, 0x5A21, crc, len(data), len(data),
                              len(name), 0) + name + data)
        extra = struct.pack("<HHQQQ", 1, 24, len(data), len(data), offset)
        central.write(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 3 << 8 | 45, 45, 0, 0, 0x6000, 0x5A21, crc,
                                  0xFFFFFFFF, 0xFFFFFFFF, len(name), len(extra), 0, 0, 0, 0x20, 0xFFFFFFFF)
                      + name + extra)
    start, size = out.tell(), len(central.getvalue())
    out.write(central.getvalue())
    zip64 = out.tell()
    out.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, len(entries), len(entries), size, start))
    out.write(struct.pack("<IIQI", 0x07064B50, 0, zip64, 1))
    out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0))
    return out.getvalue()


def with_header(archive):
    """The configuration header in front of an archive, as the directory
    target reads it: the archive right after the fixed part."""
    header = bytearray(HEADER_FIXED)
    struct.pack_into("<IIII", header, 0, SFX_MAGIC, HEADER_FIXED, 0, len(archive) - 22)
    return bytes(header) + archive


def hostile_names():
    """Names the extraction refuses or must handle with care, one entry each."""
    plain = [b"readme.txt", b"docs/", b"docs/manual.txt", b"a/b/c/d.txt", b"UPPER.TXT", b"name with blanks.txt",
             b"dots.in.name.txt", b"x", b"trailing.", b"trailing "]
    climbing = [b"../evil.txt", b"..\\evil.txt", b"a/../../evil.txt", b"a/../b.txt", b"...", b"a/.../b", b". ./x",
                b" ../x", b"..", b"./x", b"a/./b"]
    rooted = [b"/etc/passwd", b"//server/share/x", b"\\abs.txt", b"C:x.txt", b"C:\\x.txt", b"file.txt:stream",
              b"a/b:c"]
    devices = [b"CON", b"nul.", b"docs/nul.txt", b"COM1", b"LPT1.txt", b"sub/aux.log", b"PRN", b"con .txt",
               b"CONIN$", b"conout$.log", b"COM0", b"lpt9", b"COM\xb9", b"lpt\xb2.txt", b"com\xb3", b"CONX.txt",
               b"COM10", b"nul..", b"aux. .txt"]
    nul = [b"..\\\0x", b"shown.txt\0hidden.exe", b"\0", b"a\0/../../x"]
    oem = [b"caf\x82.txt", b"\x8e\x99\x9a.txt", b"\xfb.txt", b"\xb9.txt"]
    long_names = [b"d" * 200 + b"/" + b"f" * 60, b"n" * 259, b"n" * 300, b"a/" * 120 + b"x"]
    return plain, climbing, rooted, devices, nul, oem, long_names


def zipdir_seeds(out, rng):
    n = 0

    def put(archive, folder_pick):
        nonlocal n
        write(out, "zip%03d" % n, bytes([folder_pick]) + with_header(archive))
        n += 1

    groups = hostile_names()
    for group in groups:
        entries = [(name, b"data of " + name.replace(b"\0", b"?"), 0, 0, 0x20) for name in group]
        put(raw_zip(entries), rng.randrange(256))
        for name, data, flags, host, attributes in entries:
            put(raw_zip([(name, data, flags, host, attributes)]), rng.randrange(256))
    # UTF-8 names (bit 11), from Unix hosts, and some that the ANSI code page
    # cannot hold, which go the wide way.
    utf8 = ["café.txt", "Ünïcode/naïve.txt", "€uro.txt", "日本語.txt", "CON.txt", "nul", "cön/x", "COM¹.txt", "a/lpt³",
            "COM¹0", "Łódź/żółw.txt", "Привет/../x", "Папка/COM¹", "日本/" * 60 + "x", "😀/a:b"]
    put(raw_zip([(s.encode(), b"x", 0x0800, 3, 0x20) for s in utf8]), 1)
    put(raw_zip([(s.encode(), b"x", 0x0800, 3, 0x20) for s in utf8]), 0x81)
    for s in utf8:
        put(raw_zip([(s.encode(), b"x", 0x0800, 3, 0x20)]), 2)
        put(raw_zip([(s.encode(), b"x", 0x0800, 3, 0x20)]), 0x82)
    # Zip64 records and extra fields holding values that fit in 32 bits.
    put(raw_zip64([(b"readme.txt", b"hello\r\n"), (b"docs/", b""), (b"docs/a.txt", b"a" * 100)]), 0)
    # Real writers: Python's zipfile, and the zip tool when there is one.
    tree = {"readme.txt": b"hello\r\n", "docs/guide.txt": b"guide " * 50, "docs/deep/leaf.bin": bytes(range(256)),
            "empty.dat": b""}
    for method in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
        buffer = io.BytesIO()
        with zipfile.ZipFile(buffer, "w", method) as archive:
            for name, data in tree.items():
                archive.writestr(name, data)
            archive.writestr("docs/", b"")
        put(buffer.getvalue(), rng.randrange(256))
    if shutil.which("zip"):
        with tempfile.TemporaryDirectory() as work:
            for name, data in tree.items():
                path = os.path.join(work, "src", name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "wb") as f:
                    f.write(data)
            for options in (["-0"], ["-9"], ["-D", "-6"], ["-fz"]):
                target = os.path.join(work, "out.zip")
                if os.path.exists(target):
                    os.unlink(target)
                subprocess.run(["zip", "-q", "-r"] + options + [target, "."], cwd=os.path.join(work, "src"),
                               check=True)
                with open(target, "rb") as f:
                    put(f.read(), rng.randrange(256))
    return n


def header_seeds(out, zipdir_out, sfxpack, rng):
    """Distributables from sfxpack; their overlays also seed the walk."""
    variants = [
        [],
        ["--title", "Tool 1.0", "--folder", "Tool", "--base", "temp", "--no-dialog", "--summary"],
        ["--base", "windows", "--folder", "..\\..\\x", "--fixed-folder"],
        ["--base", "system", "--description", "Describes", "--about", "About\nlines", "--start-button", "Go"],
        ["--base", "env:APPDATA", "--folder", "Vendor\\App"],
        ["--base", "registry:HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion:ProgramFilesDir", "--folder", "Tool"],
        ["--base", "registry:HKCU\\Software\\Vendor", "--folder", "C:\\absolute"],
        ["--prompt", "agree", "--prompt-caption", "License", "--prompt-text", "Terms\n" * 20],
        ["--prompt", "yesno", "--prompt-caption", "Q", "--prompt-text", "Continue?"],
        ["--prompt", "box:0x24", "--prompt-caption", "Box", "--prompt-text", "Text"],
        ["--temp-folder", "--delete-temp", "--auto-start", "--command", "setup.exe /quiet /log:\"a b.log\""],
        ["--command", "\"program files\\app.exe\" -x \"arg with blanks\""],
        ["--command", "\\\\server\\share\\run.bat a b"],
        ["--command", "readme.txt"],
        ["--command", "C:\\Windows\\notepad.exe " + "x" * 400],
        ["--folder", "f" * 250, "--command", "p" * 270],
        ["--folder", "\\\\server\\share\\deep\\" + "d\\" * 60, "--overwrite-all"],
    ]
    n = 0
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "src")
        os.makedirs(os.path.join(source, "docs"))
        with open(os.path.join(source, "readme.txt"), "wb") as f:
            f.write(b"hello\r\n")
        with open(os.path.join(source, "docs", "setup.exe"), "wb") as f:
            f.write(b"MZ" + bytes(100))
        for plus in (False, True):
            stub = os.path.join(work, "stub%d.exe" % plus)
            with open(stub, "wb") as f:
                f.write(bare_stub(plus))
            for options in variants:
                target = os.path.join(work, "out.exe")
                subprocess.run([sfxpack, "--stub", stub, "--level", str(rng.choice([0, 9])), "-o", target] + options
                               + [source], check=True, stdout=subprocess.DEVNULL)
                with open(target, "rb") as f:
                    image = f.read()
                write(out, "sfx%03d" % n, bytes([rng.randrange(256)]) + image)
                write(zipdir_out, "sfx%03d" % n, bytes([rng.randrange(256)]) + image[0x400:])
                n += 1
    return n


def resource_tree(items, rva):
    """A resource tree laid out as rc lays it out, for a section at `rva`:
    items are (type, name, language, data), types and names ordinals or
    strings."""
    def key(k):
        return (0, k, 0) if isinstance(k, str) else (1, "", k)
    items = sorted(items, key=lambda i: (key(i[0]), key(i[1]), i[2]))
    types = {}
    for kind, name, language, data in items:
        types.setdefault(kind, {}).setdefault(name, []).append((language, data))
    directories = 16 + 8 * len(types) + sum(16 + 8 * len(n) for n in types.values()) + \
        sum(16 + 8 * len(l) for n in types.values() for l in n.values())
    strings_at = directories + 16 * len(items)
    strings = [k for k in types if isinstance(k, str)] + [n for t in types.values() for n in t if isinstance(n, str)]
    data_at = strings_at + sum(2 + 2 * len(k) for k in strings)
    data_at += -data_at % 8
    out = bytearray(data_at + sum(len(i[3]) + 8 for i in items))
    cursor = {"dir": 0, "entry": directories, "string": strings_at, "data": data_at}

    def name_field(k):
        if not isinstance(k, str):
            return k
        at = cursor["string"]
        struct.pack_into("<H", out, at, len(k))
        out[at + 2:at + 2 + 2 * len(k)] = k.encode("utf-16-le")
        cursor["string"] += 2 + 2 * len(k)
        return 0x80000000 | at

    def directory(keys):
        at = cursor["dir"]
        named = sum(1 for k in keys if isinstance(k, str))
        struct.pack_into("<HH", out, at + 12, named, len(keys) - named)
        cursor["dir"] += 16 + 8 * len(keys)
        return at

    root = directory(list(types))
    type_dirs = [directory(list(names)) for names in types.values()]
    for t, (kind, names) in enumerate(types.items()):
        struct.pack_into("<II", out, root + 16 + 8 * t, name_field(kind), 0x80000000 | type_dirs[t])
        for n, (name, languages) in enumerate(names.items()):
            name_dir = directory([l for l, _ in languages])
            struct.pack_into("<II", out, type_dirs[t] + 16 + 8 * n, name_field(name), 0x80000000 | name_dir)
            for i, (language, data) in enumerate(languages):
                entry = cursor["entry"]
                cursor["entry"] += 16
                struct.pack_into("<II", out, name_dir + 16 + 8 * i, language, entry)
                struct.pack_into("<III", out, entry, rva + cursor["data"], len(data), 0)
                out[cursor["data"]:cursor["data"] + len(data)] = data
                cursor["data"] += len(data) + (-len(data) % 8)
    return bytes(out[:cursor["data"]])


def tiny_icon(size, colour):
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, 32, 0, 0, 0, 0, 0, 0)
    image = header + bytes(colour) * size * size + bytes(((size + 31) // 32) * 4 * size)
    return image, struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 22) + image


def resource_image(plus):
    """Headers, .text, .rsrc and .reloc, as the stubs' linker lays them out."""
    icon, _ = tiny_icon(8, (0, 0, 255, 255))
    group = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHIH", 8, 8, 0, 0, 1, 32, len(icon), 1)
    manifest = (b'<assembly><trustInfo><security><requestedPrivileges><requestedExecutionLevel level="asInvoker"/>'
                b'</requestedPrivileges></security></trustInfo></assembly>')
    tree = resource_tree([(14, 500, 1033, group), (3, 1, 1033, icon), (24, 1, 1033, manifest),
                          ("DATA", "BLOB", 0, b"named"), (5, "DIALOG", 1033, bytes(24))], 0x2000)
    rsrc_raw = len(tree) + (-len(tree) % 0x200)
    opt_size = 240 if plus else 224
    image = bytearray(0x200)
    image[0:2] = b"MZ"
    struct.pack_into("<I", image, 0x3C, 0x40)
    image[0x40:0x44] = b"PE\0\0"
    struct.pack_into("<HHIIIHH", image, 0x44, 0x8664 if plus else 0x14C, 3, 0, 0, 0, opt_size, 0x22)
    opt = 0x58
    reloc_rva = 0x2000 + ((len(tree) + 0xFFF) & ~0xFFF)
    struct.pack_into("<H", image, opt, 0x20B if plus else 0x10B)
    struct.pack_into("<II", image, opt + 32, 0x1000, 0x200)             # SectionAlignment, FileAlignment
    struct.pack_into("<II", image, opt + 56, reloc_rva + 0x1000, 0x200) # SizeOfImage, SizeOfHeaders
    directories = opt + (112 if plus else 96)
    struct.pack_into("<I", image, directories - 4, 16)
    struct.pack_into("<II", image, directories + 16, 0x2000, len(tree))
    struct.pack_into("<II", image, directories + 40, reloc_rva, 12)
    table = opt + opt_size
    layout = [(b".text", 0x1000, 0x10, 0x200, 0x200), (b".rsrc", 0x2000, len(tree), rsrc_raw, 0x400),
              (b".reloc", reloc_rva, 12, 0x200, 0x400 + rsrc_raw)]
    for i, (name, rva, size, raw, pointer) in enumerate(layout):
        struct.pack_into("<8sIIII", image, table + 40 * i, name, size, rva, raw, pointer)
    relocations = struct.pack("<IIHH", 0x1000, 12, 0x3000, 0)
    return (bytes(image) + bytes(0x200) + tree + bytes(rsrc_raw - len(tree)) + relocations.ljust(0x200, b"\0"))


def resources_seeds(out, sfxpack):
    n = 0
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "src")
        os.makedirs(source)
        with open(os.path.join(source, "a.txt"), "wb") as f:
            f.write(b"a")
        _, ico = tiny_icon(16, (0, 255, 0, 255))
        icon = os.path.join(work, "green.ico")
        with open(icon, "wb") as f:
            f.write(ico)
        write(out, "ico000", b"\1" + ico)
        write(out, "ico001", b"\1" + ico[:6] + ico[6:22] * 2 + ico[22:])
        for plus in (False, True):
            image = resource_image(plus)
            write(out, "image%03d" % n, b"\0" + image)
            n += 1
            if not sfxpack:
                continue
            stub = os.path.join(work, "stub.exe")
            with open(stub, "wb") as f:
                f.write(image)
            target = os.path.join(work, "out.exe")
            subprocess.run([sfxpack, "--stub", stub, "--icon", icon, "--version-info", "ProductName=Seed \u00e9",
                            "--version-info", "FileVersion=1.2.3.4", "--require-admin", "-o", target, source],
                           check=True, stdout=subprocess.DEVNULL)
            with open(target, "rb") as f:
                write(out, "image%03d" % n, b"\0" + f.read())
            n += 1
    return n + 2


def paths_seeds(out):
    folders = [b"C:\\Users\\Me", b"C:\\", b"C:", b"", b"\\\\server\\share", b"\\\\server", b"\\\\server\\share\\a\\b",
               b"relative", b"E:x", b"C:\\" + b"a" * 256, b"C:\\a\\" + b"b" * 250]
    relatives = [b"Tool", b"..\\..\\x", b"\\rooted", b"\\\\unc\\share\\x", b"D:\\other", b"D:rel", b".\\a\\.\\b",
                 b"a\\..\\..\\..\\b", b"..", b".", b"x" * 300, b"\"quoted name\" arg", b"  lead\tblanks  rest",
                 b"\"" + b"q" * 270 + b"\" tail", b"p" * 270 + b" tail", b"prog.exe \"a b\" c"]
    n = 0
    for folder in folders:
        for relative in relatives:
            write(out, "path%03d" % n, folder + b"\0" + relative + bytes([n % 7, n % 13]))
            n += 1
    return n


def inflate_seeds(out, rng):
    samples = [
        b"",
        b"a",
        b"hello hello hello hello, world\n" * 20,
        bytes(rng.randrange(256) for _ in range(3000)),
        b"".join(rng.choice([b"the ", b"window ", b"of ", b"a ", b"decoder\n"]) for _ in range(2000)),
        bytes([7]) * 5000,
    ]
    strategies = [zlib.Z_DEFAULT_STRATEGY, zlib.Z_FIXED, zlib.Z_RLE, zlib.Z_HUFFMAN_ONLY]
    n = 0
    for data in samples:
        for level in (0, 1, 6, 9):
            for strategy in strategies:
                c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
                z = c.compress(data) + c.flush()
                mode = rng.randrange(16)
                write(out, "seed%03d" % n, bytes([mode, rng.randrange(256)]) + z)
                n += 1
    return n


def lzma_seeds(out, rng):
    samples = [
        b"",
        b"a",
        b"hello hello hello hello, world\n" * 20,
        bytes(rng.randrange(256) for _ in range(2000)),
        b"".join(rng.choice([b"the ", b"window ", b"of ", b"a ", b"decoder\n"]) for _ in range(1500)),
        bytes([7]) * 5000,
    ]
    n = 0
    for data in samples:
        for lc, lp, pb in ((3, 0, 2), (0, 2, 2), (4, 0, 0), (1, 3, 4)):
            dict_size = 4096 << rng.randrange(4)
            raw = lzma.compress(data, format=lzma.FORMAT_RAW, filters=[
                {"id": lzma.FILTER_LZMA1, "lc": lc, "lp": lp, "pb": pb, "dict_size": dict_size}])
            header = bytes([9, 20, 5, 0, (pb * 5 + lp) * 9 + lc]) + struct.pack("<I", dict_size)
            # Python writes the end marker: bit 0 set, and the piece size at random.
            mode = 1 | (rng.randrange(8) << 1)
            write(out, "seed%03d" % n, bytes([mode]) + struct.pack("<H", len(data)) + header + raw)
            n += 1
    return n


def deflate64_seeds(out, rng):
    """Deflate streams (Deflate64 reads them alike but for length code 285
    and distance codes 30 and 31), and 7-Zip's Deflate64 when it is there."""
    samples = [b"", b"hello hello hello hello, world\n" * 20, bytes(rng.randrange(256) for _ in range(3000)),
               bytes([7]) * 70000, b"".join(rng.choice([b"the ", b"window ", b"of ", b"decoder\n"]) for _ in range(9000))]
    n = 0
    for data in samples:
        for level in (0, 1, 9):
            c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, zlib.Z_DEFAULT_STRATEGY)
            write(out, "seed%03d" % n, c.compress(data) + c.flush())
            n += 1
    if shutil.which("7z"):
        with tempfile.TemporaryDirectory() as work:
            for i, data in enumerate(samples[1:]):
                with open(os.path.join(work, "f%d" % i), "wb") as f:
                    f.write(data)
            archive = os.path.join(work, "d64.zip")
            subprocess.run(["7z", "a", "-tzip", "-mm=Deflate64", "-bd", "-bso0", archive] +
                           [os.path.join(work, "f%d" % i) for i in range(len(samples) - 1)], check=True)
            with zipfile.ZipFile(archive) as z, open(archive, "rb") as f:
                raw = f.read()
                for info in z.infolist():
                    if info.compress_type != 9:
                        continue
                    local = info.header_offset
                    name_length, extra_length = struct.unpack_from("<HH", raw, local + 26)
                    start = local + 30 + name_length + extra_length
                    write(out, "seed%03d" % n, raw[start:start + info.compress_size])
                    n += 1
    return n


def argfile_seeds(out):
    """Response files (byte 0 even) and configuration files (odd), right and wrong."""
    responses = [b"--title\n\"My App\"\n-o\nout.exe\nin\n", b"\xef\xbb\xbf--arch 64\r\n@nested\r\n",
                 b"--command \"\\\"C:\\Program Files\\x.exe\\\" /s\"\n", b"a\\\\\"b c\" \"\"\"\"\n",
                 b"\"open\n", b"\t  \n\n", b"\xff\xfe-\x00"]
    configs = [b"# setup\ntitle = My App\nsummary\nauto-start = false\nversion-info = ProductName=X\n",
               b"\xef\xbb\xbfoutput=a.exe\r\nlevel = 9\r\n", b"summary = yes\n", b"bogus = 1\n", b"title\n",
               b"config = other.conf\n", b"  = value\n", b"TITLE = upper\n", b"method = lzma\n\xc3\x28\n"]
    for i, text in enumerate(responses):
        write(out, "response%03d" % i, b"\0" + text)
    for i, text in enumerate(configs):
        write(out, "config%03d" % i, b"\1" + text)
    return len(responses) + len(configs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("out")
    parser.add_argument("--sfxpack")
    args = parser.parse_args()
    counts = {}
    for target in ("header", "zipdir", "paths", "inflate", "lzma", "resources", "deflate64", "argfile"):
        shutil.rmtree(os.path.join(args.out, target), ignore_errors=True)
        os.makedirs(os.path.join(args.out, target))
    counts["inflate"] = inflate_seeds(os.path.join(args.out, "inflate"), random.Random(1))
    counts["lzma"] = lzma_seeds(os.path.join(args.out, "lzma"), random.Random(4))
    counts["paths"] = paths_seeds(os.path.join(args.out, "paths"))
    counts["argfile"] = argfile_seeds(os.path.join(args.out, "argfile"))
    counts["deflate64"] = deflate64_seeds(os.path.join(args.out, "deflate64"), random.Random(4))
    counts["zipdir"] = zipdir_seeds(os.path.join(args.out, "zipdir"), random.Random(2))
    counts["resources"] = resources_seeds(os.path.join(args.out, "resources"), args.sfxpack)
    if args.sfxpack:
        counts["header"] = header_seeds(os.path.join(args.out, "header"), os.path.join(args.out, "zipdir"),
                                        args.sfxpack, random.Random(3))
        counts["zipdir"] += counts["header"]
    print(", ".join("%s %d" % (k, v) for k, v in counts.items()), "seeds in", args.out)


if __name__ == "__main__":
    main()
