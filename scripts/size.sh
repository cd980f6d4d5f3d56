#!/usr/bin/env bash
# `make size`: what each part of both stubs costs.  Links the stubs' objects
# once more without stripping, with a linker map, and prints the sections of
# the release files, the bytes each source file puts into the image, and the
# largest functions.
#   scripts/size.sh [functions to list]      (default 25)
set -euo pipefail
cd "$(dirname "$0")/.."
TOP=${1:-25}
OUT=build/size
mkdir -p "$OUT"
for arch in 32 64; do
    dir=build/win$arch
    if [[ $arch == 32 ]]; then prefix=i686-w64-mingw32; entry=_SfxEntry; else prefix=x86_64-w64-mingw32; entry=SfxEntry; fi
    objdir=$dir/CMakeFiles/sfxstub$arch.dir
    [[ -f $objdir/objects.a ]] || { echo "build/win$arch is not built (make build)"; exit 1; }
    (cd "$dir" && $prefix-g++ -fno-lto -mwindows -nostdlib -Wl,--gc-sections -Wl,-e,$entry -Wl,--enable-stdcall-fixup \
        -Wl,--dynamicbase -Wl,--nxcompat -Wl,--whole-archive CMakeFiles/sfxstub$arch.dir/objects.a -Wl,--no-whole-archive \
        -o "../../$OUT/sfxstub$arch-full.exe" -Wl,-Map,"../../$OUT/sfxstub$arch.map" @CMakeFiles/sfxstub$arch.dir/linkLibs.rsp)
    $prefix-nm -S --size-sort -C "$OUT/sfxstub$arch-full.exe" > "$OUT/sfxstub$arch.nm"
    $prefix-objdump -h "dist/sfxstub$arch.exe" > "$OUT/sfxstub$arch.sections"
done
python3 - "$OUT" "$TOP" <<'PY'
import os, re, sys
out, top = sys.argv[1], int(sys.argv[2])

def sections(arch):
    rows = []
    for line in open(f"{out}/sfxstub{arch}.sections"):
        p = line.split()
        if len(p) >= 7 and p[0].isdigit():
            rows.append((p[1], int(p[2], 16)))
    return rows

def per_file(arch):
    # Input sections of the map after the memory map starts: section, size, object.
    text = open(f"{out}/sfxstub{arch}.map").read()
    text = text[text.index("Linker script and memory map"):]
    cost = {}
    for m in re.finditer(r"^ (\.\w+)\S*\s+0x[0-9a-f]+\s+0x([0-9a-f]+) (\S+)", text, re.M):
        kind, size, obj = m.group(1), int(m.group(2), 16), m.group(3)
        if size == 0 or kind in (".debug", ".reloc"):
            continue
        m2 = re.search(r"\((.*?)\.obj\)$", obj) or re.search(r"([^/]+)\.(?:obj|o)$", obj)
        name = m2.group(1) if m2 else os.path.basename(obj)
        if "libgcc" in obj or "libkernel32" in obj or "lib" in os.path.basename(obj).split("(")[0][:3]:
            name = "(" + re.sub(r"\(.*", "", os.path.basename(obj)) + ")"
        key = name
        cost.setdefault(key, {}).setdefault(kind, 0)
        cost[key][kind] += size
    return cost

def functions(arch):
    rows = []
    for line in open(f"{out}/sfxstub{arch}.nm"):
        p = line.split(None, 3)
        if len(p) == 4 and p[2] in "tT":
            rows.append((int(p[1], 16), p[3].strip()))
    return rows

size = {a: os.path.getsize(f"dist/sfxstub{a}.exe") for a in (32, 64)}
print(f"dist/sfxstub32.exe {size[32]:,} bytes (goal 45,056), dist/sfxstub64.exe {size[64]:,} bytes\n")
print("Sections (bytes before file alignment)")
s32, s64 = dict(sections(32)), dict(sections(64))
print(f"{'section':<10}{'32-bit':>10}{'64-bit':>10}")
for name in dict.fromkeys([n for n, _ in sections(32)] + [n for n, _ in sections(64)]):
    print(f"{name:<10}{s32.get(name, 0):>10,}{s64.get(name, 0):>10,}")

print("\nCode and data by source file (unstripped link of the same objects without link-time optimisation,")
print("so larger than the release's; .text, .rdata and .data)")
c32, c64 = per_file(32), per_file(64)
def total(c, k):
    return sum(v for kind, v in c.get(k, {}).items() if kind in (".text", ".rdata", ".data", ".idata"))
keys = sorted(set(c32) | set(c64), key=lambda k: -max(total(c32, k), total(c64, k)))
print(f"{'file':<28}{'32-bit':>9}{'64-bit':>9}{'difference':>12}")
for k in keys:
    a, b = total(c32, k), total(c64, k)
    if a or b:
        print(f"{k:<28}{a:>9,}{b:>9,}{a - b:>+12,}")
print(f"{'all':<28}{sum(total(c32, k) for k in keys):>9,}{sum(total(c64, k) for k in keys):>9,}")

print(f"\nLargest functions of the 32-bit stub (64-bit size beside)")
f64 = {}
for n, name in functions(64):
    f64[re.sub(r"\(.*", "", name)] = f64.get(re.sub(r"\(.*", "", name), 0) + n
for n, name in sorted(functions(32), reverse=True)[:top]:
    base = re.sub(r"\(.*", "", name).lstrip("_").split("@")[0]
    print(f"{n:>7,}{f64.get(base, 0):>8,}  {name[:80]}")
PY
