// A block's decoding tables: the lengths' and distances' bases and extra
// bits, wide tables for the fast loop with the checks of a code's lengths,
// and a dynamic block's careful tables.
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

const uint16_t LENGTH_BASE[INFLATE_LENGTH_SYMBOLS] = {
    3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0, 0};
// Symbols 286 and 287 never occur in valid data: HUFF_INVALID in the table.
const uint16_t LENGTH_EXTRA[INFLATE_LENGTH_SYMBOLS] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
    3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, HUFF_INVALID, HUFF_INVALID};
const uint16_t DIST_BASE[INFLATE_DIST_SYMBOLS] = {
    1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
    257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 0, 0};
// A dynamic block may give lengths to 32 distance symbols; 30 and 31 never
// occur in valid data and decode as invalid, like literal/length 286 and 287.
const uint16_t DIST_EXTRA[INFLATE_DIST_SYMBOLS] = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, HUFF_INVALID, HUFF_INVALID};

static_assert(sizeof LENGTH_BASE / sizeof LENGTH_BASE[0] == 31, "symbols 257 .. 287");
static_assert(sizeof DIST_BASE / sizeof DIST_BASE[0] == 32, "distance symbols 0 .. 31");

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

// The first-level widths asked for a dynamic block's careful tables.
enum {
    INFLATE_DYN_LIT_BITS = 9,
    INFLATE_DYN_DIST_BITS = 6
};

int BuildCarefulTables(InflateTables *t)
{
    // The lengths passed every check when the fast tables were built, so the
    // only failure left is a failed allocation.
    t->litBits = INFLATE_DYN_LIT_BITS;
    int r = BuildHuffmanTable(t->lengths, t->litCount, 257, LENGTH_BASE, LENGTH_EXTRA, &t->lit, &t->litBits);
    if (r >= HUFF_OVERSUBSCRIBED) {
        t->lit = 0;
        return r;
    }
    t->distBits = INFLATE_DYN_DIST_BITS;
    r = BuildHuffmanTable(t->lengths + t->litCount, t->distCount, 0, DIST_BASE, DIST_EXTRA, &t->dist, &t->distBits);
    if (r >= HUFF_OVERSUBSCRIBED) {
        t->dist = 0;
        return r;
    }
    return INFLATE_OK;
}
