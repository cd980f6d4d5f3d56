// CRC-32 of the ZIP format, table-driven and sliced over interleaved lanes.
//
// Every output byte passes through here once, right after the decoder made
// it, so this loop costs as much as decoding on data that compresses badly
// or very well.  One table lookup per byte is the floor for a table-driven
// CRC; what limits plain slicing is the chain from one 8-byte step to the
// next (load, eight lookups, XOR tree, then the next load depends on it).
// So the data is dealt out in 8-byte words to CRC_LANES lanes, word i to lane
// i mod CRC_LANES, and each lane runs its own slice-by-8 with tables that
// advance a byte past the words of the other lanes as well.  The lanes'
// chains are independent, so the processor overlaps them; at the end of the
// call the lanes are folded back into one CRC, word by word.
//
// Measured on the benchmark machine (32 KiB pieces, hot in the cache, as the
// decoder's flushes hand them over; zlib 1.2.13's crc32 about 6.0 GB/s):
//   classic slice-by-8                                       2.1 GB/s
//   5 lanes, all bytes extracted from registers              5.6 GB/s
//   the same with 3, 4, 6, 7 or 8 lanes                      5.3 .. 5.6 GB/s
//   5 lanes, the word's second half read as bytes from memory 7.0 GB/s
//   (3 lanes 6.6, 4 lanes 7.0, 6 or 8 lanes 7.0)
// The loads are done in 32-bit halves and single bytes, so the same code
// suits the 32-bit stub.
#include "crc/crc_internal.h"

enum {
    CRC_POLY = 0xEDB88320u,     // reflected polynomial
    CRC_LANES = 5,
    CRC_LANE_TABLES = 8,        // one per byte of a lane's word
    CRC_BLOCK = 8 * CRC_LANES   // bytes of one step of all lanes
};

enum { CRC_PATH_WORD = 256 * (1 + CRC_LANE_TABLES) };
static_assert(CRC_TABLE_WORDS == CRC_PATH_WORD + 1, "the byte table, the lane tables, the path");

// The state after `reg` has been followed by one zero byte.
static inline uint32_t ZeroByte(const uint32_t *byteTable, uint32_t reg)
{
    return byteTable[reg & 0xFF] ^ (reg >> 8);
}

// Table 0 is the classic byte table.  Lane table k holds a byte's effect
// when it sits at offset k of a lane's word: the byte, then the 7 - k bytes
// after it in its word, then the words of the other lanes, which that lane
// sees as zeros: 8 * CRC_LANES - 1 - k zero bytes after the byte in all.
uint32_t CrcBestPath(void)
{
#if defined(__x86_64__)
    if (CrcCarrylessAvxUsable())
        return CRC_PATH_CARRYLESS_AVX;
#endif
    return CrcCarrylessUsable() ? CRC_PATH_CARRYLESS : CRC_PATH_TABLE;
}

void CrcInit(uint32_t *table)
{
    CrcInitPath(table, CrcBestPath());
}

void CrcInitPath(uint32_t *table, uint32_t path)
{
    table[CRC_PATH_WORD] = path;
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t reg = i;
        for (int bit = 0; bit < 8; bit++)
            reg = (reg & 1) ? (reg >> 1) ^ CRC_POLY : reg >> 1;
        table[i] = reg;
    }
    uint32_t *lane = table + 256;
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t reg = table[i];
        // Offset 7 (the word's last byte) has the fewest zero bytes after it.
        for (uint32_t z = 0; z < CRC_BLOCK - 8; z++)
            reg = ZeroByte(table, reg);
        for (int k = CRC_LANE_TABLES - 1; k >= 0; k--) {
            lane[k * 256 + i] = reg;
            reg = ZeroByte(table, reg);
        }
    }
}

static inline uint32_t Load32(const uint8_t *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

// One lane's step: its state folded into the first half of its next word,
// then the word's eight bytes looked up in the lane tables.  The second half
// is indexed by bytes loaded straight from memory: a byte load costs a load
// port, while extracting the byte from a register costs one or two ALU
// operations, and ALU operations are what bounds this loop.  (The byte
// indexes are widened before the table offset is added, so that the offset
// becomes part of the address.)
static inline uint32_t LaneStep(const uint32_t *t, uint32_t state, const uint8_t *word)
{
    uint32_t lo = Load32(word) ^ state;
    return t[0 * 256 + (size_t)(lo & 0xFF)] ^ t[1 * 256 + (size_t)((lo >> 8) & 0xFF)] ^
           t[2 * 256 + (size_t)((lo >> 16) & 0xFF)] ^ t[3 * 256 + (size_t)(lo >> 24)] ^
           t[4 * 256 + (size_t)word[4]] ^ t[5 * 256 + (size_t)word[5]] ^
           t[6 * 256 + (size_t)word[6]] ^ t[7 * 256 + (size_t)word[7]];
}

static inline uint32_t ByteStep(const uint32_t *byteTable, uint32_t reg, uint8_t b)
{
    return byteTable[(reg ^ b) & 0xFF] ^ (reg >> 8);
}

uint32_t CrcUpdate(const uint32_t *table, uint32_t crc, const uint8_t *data, size_t count)
{
    uint32_t reg = ~crc;
    if (table[CRC_PATH_WORD] != CRC_PATH_TABLE && count >= CRC_CARRYLESS_MIN) {
        size_t whole = count & ~(size_t)15;
#if defined(__x86_64__)
        if (table[CRC_PATH_WORD] == CRC_PATH_CARRYLESS_AVX)
            reg = CrcCarrylessAvx(reg, data, whole);
        else
#endif
            reg = CrcCarryless(reg, data, whole);
        data += whole;
        count -= whole;
    } else if (count >= 2 * CRC_BLOCK) {
        const uint32_t *lane = table + 256;
        // Lane 0 starts from the running CRC, the others from nothing.
        uint32_t states[CRC_LANES] = {reg};
        size_t blocks = count / CRC_BLOCK;
        for (size_t b = 1; b < blocks; b++) {
#pragma GCC unroll 16
            for (uint32_t w = 0; w < CRC_LANES; w++)
                states[w] = LaneStep(lane, states[w], data + 8 * w);
            data += CRC_BLOCK;
        }
        // The last block, byte by byte: each lane's state enters the stream
        // at its own word, as if XOR-ed into that word's first bytes.
        reg = 0;
        for (uint32_t w = 0; w < CRC_LANES; w++) {
            reg ^= states[w];
            for (int i = 0; i < 8; i++)
                reg = ByteStep(table, reg, *data++);
        }
        count -= blocks * CRC_BLOCK;
    }
    while (count--)
        reg = ByteStep(table, reg, *data++);
    return ~reg;
}
