#!/usr/bin/env python3
"""Seed inputs for fuzz_inflate: small raw-deflate streams of every block kind
(zlib at several levels and strategies, and stored), each behind the two
header bytes the target reads (run mode, split point)."""
import os
import random
import sys
import zlib

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rng = random.Random(1)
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
for i, data in enumerate(samples):
    for level in (0, 1, 6, 9):
        for strategy in strategies:
            c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
            z = c.compress(data) + c.flush()
            mode = rng.randrange(16)
            with open(os.path.join(out, "seed%03d" % n), "wb") as f:
                f.write(bytes([mode, rng.randrange(256)]) + z)
            n += 1
print("%d seeds in %s" % (n, out))
