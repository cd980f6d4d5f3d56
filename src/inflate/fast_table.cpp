// Wide decoding tables for the fast loop, and the checks of a code's lengths.
//
// The tables of huffman.cpp have the shapes that decide where short input
// fails, and those shapes keep first levels narrow (9 bits for literal/length
// codes, 6 for distances, less when the end-of-block code is short), so many
// codes take a second lookup and a hard-to-predict branch.  Every loop but
// the one at the very end of the input runs only where no bit can be
// missing, so there the shape changes no result: they use tables with wider
// first levels (INFLATE_FAST_LIT_BITS, INFLATE_FAST_DIST_BITS) built from
// the same lengths, in an entry layout made for them (FAST_ in
// inflate_internal.h).  Invalid patterns are the same in both: bit patterns
// without a code, and symbols whose extra-bits entry is HUFF_INVALID.
//
// This build runs for every dynamic block, so it is made cheap: the symbols
// are sorted into canonical order once; the first level grows by doubling,
// each length's codes written into a table as wide as that length and the
// whole copied up to the next length, so every entry is written about once
// and nothing is cleared first unless the code is incomplete; the codes are
// counted up in bit-reversed order directly.  At most two levels: the codes
// longer than the first level that share its pattern follow one another in
// canonical order, and their sub-table is as wide as the codes still to come
// need.  The tables live in the work area, sized for the worst case, so
// building them allocates nothing.
#include "inflate/inflate_internal.h"

// The entry of symbol s whose code has `bits` bits at this level.
static inline uint32_t SymbolEntry(uint32_t s, uint32_t bits, uint32_t simpleCount, const uint16_t *bases,
                                   const uint16_t *extraBits)
{
    if (s < simpleCount) {
        if (s == 256)
            return FAST_END_OF_BLOCK | FAST_EXCEPTIONAL | bits;
        return FAST_LITERAL | (s << FAST_VALUE_SHIFT) | bits;
    }
    uint32_t extra = extraBits[s - simpleCount] & 0xFF;
    if (extra == HUFF_INVALID)
        return FAST_INVALID | FAST_EXCEPTIONAL;
    return ((uint32_t)bases[s - simpleCount] << FAST_VALUE_SHIFT) | (bits << FAST_CODE_SHIFT) | (bits + extra);
}

static void FillInvalid(uint32_t *table, uint32_t entries)
{
    for (uint32_t i = 0; i < entries; i++)
        table[i] = FAST_INVALID | FAST_EXCEPTIONAL;
}

// The next code of the same length in stream (bit-reversed) order: the run
// of ones at the top turns to zeros and the highest zero below it to one.
// Not called after the last code of a length that has all its bits set.
static inline uint32_t NextReversed(uint32_t code, uint32_t len)
{
    uint32_t bit = 1u << (31 - __builtin_clz(code ^ ((1u << len) - 1)));
    return (code & (bit - 1)) | bit;
}

int BuildFastTable(const uint8_t *lengths, uint32_t count, uint32_t simpleCount, const uint16_t *bases,
                   const uint16_t *extraBits, uint32_t *table, uint32_t rootBits, uint32_t *width)
{
    uint32_t perLength[HUFF_MAX_BITS + 1] = {0};
    for (uint32_t s = 0; s < count; s++)
        perLength[lengths[s]]++;
    perLength[0] = 0;
    uint32_t longest = HUFF_MAX_BITS;
    while (longest && !perLength[longest])
        longest--;
    *width = 0;
    if (longest == 0)
        return HUFF_OK;

    // Over-subscription and completeness, as huffman.cpp judges them: a lone
    // one-bit code counts as complete.
    int32_t left = 1;
    for (uint32_t len = 1; len <= longest; len++) {
        left = (left << 1) - (int32_t)perLength[len];
        if (left < 0)
            return HUFF_OVERSUBSCRIBED;
    }
    bool incomplete = left != 0;

    uint16_t order[HUFF_MAX_SYMBOLS];
    uint32_t offs[HUFF_MAX_BITS + 2];
    offs[1] = 0;
    for (uint32_t len = 1; len <= HUFF_MAX_BITS; len++)
        offs[len + 1] = offs[len] + perLength[len];
    for (uint32_t s = 0; s < count; s++)
        if (lengths[s])
            order[offs[lengths[s]]++] = (uint16_t)s;

    *width = rootBits;

    // The first level: codes of each length up to rootBits, doubling between.
    uint32_t next = 0, code = 0, filled = 1;
    table[0] = FAST_INVALID | FAST_EXCEPTIONAL;
    uint32_t len = 1;
    for (; len <= rootBits; len++) {
        CopyBytes((uint8_t *)(table + filled), (const uint8_t *)table, filled * 4);
        filled <<= 1;
        for (uint32_t n = perLength[len]; n; n--) {
            table[code] = SymbolEntry(order[next++], len, simpleCount, bases, extraBits);
            if (code == filled - 1)
                break;
            code = NextReversed(code, len);
        }
    }
    if (longest <= rootBits)
        return incomplete && longest != 1 ? HUFF_INCOMPLETE : HUFF_OK;

    // Longer codes, in sub-tables behind the first level.
    uint32_t rootMask = (1u << rootBits) - 1, used = 1u << rootBits;
    uint32_t prefix = ~0u, subBits = 0;
    uint32_t *sub = table;
    for (len = rootBits + 1; len <= longest; len++) {
        for (; perLength[len]; perLength[len]--) {
            if ((code & rootMask) != prefix) {
                // A new sub-table, wide enough for the codes that follow
                // until they fill it (or as wide as the longest code).
                prefix = code & rootMask;
                subBits = len - rootBits;
                uint32_t space = perLength[len];
                while (space < (1u << subBits) && rootBits + subBits < longest) {
                    subBits++;
                    space = (space << 1) + perLength[rootBits + subBits];
                }
                sub = table + used;
                if (incomplete)
                    FillInvalid(sub, 1u << subBits);
                table[prefix] = FAST_LINK | FAST_EXCEPTIONAL | (used << FAST_VALUE_SHIFT) |
                                (subBits << FAST_CODE_SHIFT) | rootBits;
                used += 1u << subBits;
            }
            uint32_t e = SymbolEntry(order[next++], len - rootBits, simpleCount, bases, extraBits);
            for (uint32_t i = code >> rootBits; i < (1u << subBits); i += 1u << (len - rootBits))
                sub[i] = e;
            if (code == (1u << len) - 1)
                break;
            code = NextReversed(code, len);
        }
    }
    return incomplete && longest != 1 ? HUFF_INCOMPLETE : HUFF_OK;
}
