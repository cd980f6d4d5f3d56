#!/usr/bin/env python3
"""Draws the stub's icon (sfx.ico: 48x48, 32x32, 24x24 and 16x16, 16 colours; the
large sizes are what Windows asks for at 144 DPI, which would otherwise stretch
the small ones blocky) and hand
cursor (hand.cur: 32x32 monochrome, hot spot 5,0) from the pictures below, so
the artwork can be reviewed and changed as text.  Run it from res/."""
import struct

# 16-colour VGA palette; the pictures index it with these letters.
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128), (0, 128, 128),
           (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0), (0, 0, 255),
           (255, 0, 255), (0, 255, 255), (255, 255, 255)]
KEY = {'.': None, 'k': 0, 'r': 1, 'y': 3, 'b': 4, 'g': 8, 's': 7, 'Y': 11, 'B': 12, 'w': 15}

# A folder with a zip fastener down its front.
ICON48 = """
................................................
................................................
................................................
................................................
................................................
................................................
.....kkkkkkkkkkkk...............................
....kYYYYYYYYYYYYk..............................
...kYYYYYYYYYYYYYYk.............................
.kYYYYYYYYYYYYYYYYYkkkkkkkkkkkkkkkkkkkkkkkkkkk..
.kYwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwYk.
.kYwYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYkgkYYYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYksskYYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYkgkYYYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYksskYYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYkgkYYYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYksskYYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYkgkYYYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYksskYYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYkgkYYYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYksskYYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYkgkYYYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYksskYYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYkgkYYYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYksskYYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYkgkYYYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYksskYYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYkbbbbkYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYkbBBbkYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYkbBBbkYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYkbBBbkYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYkbbbbkYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYkbbkYYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYYkkYYYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYYyk.
.kYyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyk.
.kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk.
................................................
................................................
................................................
................................................
................................................
................................................
"""

ICON32 = """
................................
................................
................................
................................
...kkkkkkkkk....................
..kYYYYYYYYYk...................
.kYYYYYYYYYYYkkkkkkkkkkkkkkkkk..
.kYwwwwwwwwwwwwwwwwwwwwwwwwwwYk.
.kYwYYYYYYYYYYYYkgkYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYksskYYYYYYYYYyk.
.kYwYYYYYYYYYYYYkgkYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYksskYYYYYYYYYyk.
.kYwYYYYYYYYYYYYkgkYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYksskYYYYYYYYYyk.
.kYwYYYYYYYYYYYYkgkYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYksskYYYYYYYYYyk.
.kYwYYYYYYYYYYYYkgkYYYYYYYYYYyk.
.kYwYYYYYYYYYYYkbbbkYYYYYYYYYyk.
.kYwYYYYYYYYYYYkbBbkYYYYYYYYYyk.
.kYwYYYYYYYYYYYkbBbkYYYYYYYYYyk.
.kYwYYYYYYYYYYYkbbbkYYYYYYYYYyk.
.kYwYYYYYYYYYYYYkbkYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYkYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYYYYYYyk.
.kYwYYYYYYYYYYYYYYYYYYYYYYYYYyk.
.kYyyyyyyyyyyyyyyyyyyyyyyyyyyyk.
.kkkkkkkkkkkkkkkkkkkkkkkkkkkkkk.
................................
................................
................................
................................
................................
"""

ICON24 = """
........................
........................
........................
..kkkkk.................
.kYYYYYk................
kYYYYYYYkkkkkkkkkkkkkkk.
kYwwwwwwwwwwwwwwwwwwwwYk
kYwYYYYYYYYYkgkYYYYYYYyk
kYwYYYYYYYYYksskYYYYYYyk
kYwYYYYYYYYYkgkYYYYYYYyk
kYwYYYYYYYYYksskYYYYYYyk
kYwYYYYYYYYYkgkYYYYYYYyk
kYwYYYYYYYYYksskYYYYYYyk
kYwYYYYYYYYkbbbkYYYYYYyk
kYwYYYYYYYYkbBbkYYYYYYyk
kYwYYYYYYYYkbbbkYYYYYYyk
kYwYYYYYYYYYkbkYYYYYYYyk
kYwYYYYYYYYYYYYYYYYYYYyk
kYwYYYYYYYYYYYYYYYYYYYyk
kYwYYYYYYYYYYYYYYYYYYYyk
kYyyyyyyyyyyyyyyyyyyyyyk
kkkkkkkkkkkkkkkkkkkkkkkk
........................
........................
"""

ICON16 = """
................
................
.kkkkk..........
kYYYYYkkkkkkkkk.
kYwwwwwwwwwwwwYk
kYwYYYYYkgkYYYyk
kYwYYYYYksskYYyk
kYwYYYYYkgkYYYyk
kYwYYYYYksskYYyk
kYwYYYYkbBbkYYyk
kYwYYYYkbbbkYYyk
kYwYYYYYkbkYYYyk
kYwYYYYYYYYYYYyk
kYyyyyyyyyyyyyyk
kkkkkkkkkkkkkkkk
................
"""

# A pointing hand: 'k' outline, 'w' inside, '.' transparent.
HAND = """
.....kk.........................
....kwwk........................
....kwwk........................
....kwwk........................
....kwwk........................
....kwwkkk......................
....kwwkwwkkk...................
....kwwkwwkwwkk.................
....kwwkwwkwwkwk................
kk..kwwkwwkwwkwwk...............
kwk.kwwwwwwwwwwwk...............
kwwkkwwwwwwwwwwwk...............
.kwwkwwwwwwwwwwwk...............
..kwwwwwwwwwwwwwk...............
..kwwwwwwwwwwwwwk...............
...kwwwwwwwwwwwwk...............
...kwwwwwwwwwwwk................
....kwwwwwwwwwwk................
....kwwwwwwwwwk.................
.....kwwwwwwwwk.................
.....kwwwwwwwwk.................
.....kkkkkkkkkk.................
................................
................................
................................
................................
................................
................................
................................
................................
................................
................................
"""


def rows(picture):
    lines = [l for l in picture.strip('\n').split('\n')]
    return lines


def icon_image(picture, size):
    lines = rows(picture)
    assert len(lines) == size and all(len(l) == size for l in lines), size
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b''.join(struct.pack('BBBB', b, g, r, 0) for r, g, b in PALETTE)
    xor_stride = ((size * 4 + 31) // 32) * 4
    and_stride = ((size + 31) // 32) * 4
    xor = bytearray()
    mask = bytearray()
    for line in reversed(lines):       # bitmaps run bottom-up
        px = [KEY[c] or 0 if KEY[c] is not None else 0 for c in line]
        row = bytearray()
        for i in range(0, size, 2):
            row.append((px[i] << 4) | px[i + 1])
        xor += row + bytes(xor_stride - len(row))
        bits = bytearray(and_stride)
        for i, c in enumerate(line):
            if KEY[c] is None:
                bits[i // 8] |= 0x80 >> (i % 8)
        mask += bits
    return header + palette + bytes(xor) + bytes(mask)


def write_icon(path):
    sizes = (48, 32, 24, 16)
    images = [icon_image(ICON48, 48), icon_image(ICON32, 32), icon_image(ICON24, 24), icon_image(ICON16, 16)]
    out = struct.pack('<HHH', 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for img, size in zip(images, sizes):
        out += struct.pack('<BBBBHHII', size, size, 16, 0, 1, 4, len(img), offset)
        offset += len(img)
    open(path, 'wb').write(out + b''.join(images))


def write_cursor(path):
    lines = rows(HAND)
    size = 32
    header = struct.pack('<IiiHHIIiiII', 40, size, size * 2, 1, 1, 0, 0, 0, 0, 2, 0)
    palette = struct.pack('BBBB', 0, 0, 0, 0) + struct.pack('BBBB', 255, 255, 255, 0)
    xor = bytearray()
    mask = bytearray()
    for line in reversed(lines):
        x = bytearray(4)
        a = bytearray(4)
        for i, c in enumerate(line):
            if c == '.':
                a[i // 8] |= 0x80 >> (i % 8)
            elif c == 'w':
                x[i // 8] |= 0x80 >> (i % 8)
        xor += x
        mask += a
    img = header + palette + bytes(xor) + bytes(mask)
    out = struct.pack('<HHH', 0, 2, 1) + struct.pack('<BBBBHHII', 32, 32, 0, 0, 5, 0, len(img), 22)
    open(path, 'wb').write(out + img)


if __name__ == '__main__':
    write_icon('sfx.ico')
    write_cursor('hand.cur')
