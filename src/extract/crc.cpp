// CRC-32 of the ZIP format, sliced: eight 256-entry tables let the loop fold
// eight bytes per step with eight independent lookups instead of a chain of
// eight dependent ones.  Every output byte passes through here once, right
// after the decoder produced it, so this loop is the second-hottest of an
// extraction.
#include "extract/crc.h"

enum {
    CRC_POLY = 0xEDB88320u,     // reflected polynomial
    CRC_SLICES = 8
};

static_assert(CRC_TABLE_WORDS == 256 * CRC_SLICES, "one 256-entry table per slice");

// Table 0 is the classic byte table; table k advances a byte by k more zero
// bytes, so byte i of an 8-byte group is looked up in table 7 - i.
void CrcInit(uint32_t *table)
{
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t reg = i;
        for (int bit = 0; bit < 8; bit++)
            reg = (reg & 1) ? (reg >> 1) ^ CRC_POLY : reg >> 1;
        table[i] = reg;
    }
    for (uint32_t k = 1; k < CRC_SLICES; k++)
        for (uint32_t i = 0; i < 256; i++) {
            uint32_t prev = table[(k - 1) * 256 + i];
            table[k * 256 + i] = (prev >> 8) ^ table[prev & 0xFF];
        }
}

static inline uint32_t Load32(const uint8_t *p)
{
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

uint32_t CrcUpdate(const uint32_t *table, uint32_t crc, const uint8_t *data, size_t count)
{
    uint32_t reg = ~crc;
    const uint32_t *t = table;
    while (count >= 8) {
        uint32_t lo = Load32(data) ^ reg;
        uint32_t hi = Load32(data + 4);
        reg = t[7 * 256 + (lo & 0xFF)] ^ t[6 * 256 + ((lo >> 8) & 0xFF)] ^
              t[5 * 256 + ((lo >> 16) & 0xFF)] ^ t[4 * 256 + (lo >> 24)] ^
              t[3 * 256 + (hi & 0xFF)] ^ t[2 * 256 + ((hi >> 8) & 0xFF)] ^
              t[1 * 256 + ((hi >> 16) & 0xFF)] ^ t[hi >> 24];
        data += 8;
        count -= 8;
    }
    while (count--)
        reg = t[(reg ^ *data++) & 0xFF] ^ (reg >> 8);
    return ~reg;
}
