// Wide decoding tables for the fast loop.
//
// The tables of huffman.cpp have the shapes that decide where short input
// fails, and those shapes keep first levels narrow (9 bits for literal/length
// codes, 6 for distances, less when the end-of-block code is short), so many
// codes take a second lookup and a hard-to-predict branch.  The fast loop
// runs only where no bit can be missing, so there the shape changes no
// result: it may use tables with wider first levels (INFLATE_FAST_LIT_BITS,
// INFLATE_FAST_DIST_BITS) built from the same lengths, in an entry layout
// made for that loop (FAST_ in inflate_internal.h).  Invalid patterns are the
// same in both: bit patterns without a code, and symbols whose extra-bits
// entry is HUFF_INVALID.
//
// At most two levels: a code longer than the first level goes to a sub-table
// sized for the longest code that shares its first-level pattern.  The tables
// live in the stream, sized for the worst case, so building them allocates
// nothing.
#include "inflate/inflate_internal.h"

// The canonical code (RFC 1951 3.2.2) of every symbol, bit-reversed to the
// order the stream delivers it.  Returns the longest length, 0 for none.
static uint32_t ReversedCodes(const uint8_t *lengths, uint32_t count, uint16_t *codes)
{
    uint32_t perLength[HUFF_MAX_BITS + 1] = {0};
    uint32_t next[HUFF_MAX_BITS + 2];
    uint32_t longest = 0;
    for (uint32_t s = 0; s < count; s++) {
        perLength[lengths[s]]++;
        if (lengths[s] > longest)
            longest = lengths[s];
    }
    perLength[0] = 0;
    next[1] = 0;
    for (uint32_t len = 1; len <= HUFF_MAX_BITS; len++)
        next[len + 1] = (next[len] + perLength[len]) << 1;
    for (uint32_t s = 0; s < count; s++) {
        uint32_t len = lengths[s];
        if (!len)
            continue;
        uint32_t code = next[len]++, reversed = 0;
        for (uint32_t b = 0; b < len; b++)
            reversed |= ((code >> b) & 1) << (len - 1 - b);
        codes[s] = (uint16_t)reversed;
    }
    return longest;
}

// The entry of symbol s whose code has `bits` bits at this level.
static uint32_t SymbolEntry(uint32_t s, uint32_t bits, uint32_t simpleCount, const uint16_t *bases,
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

uint32_t BuildFastTable(const uint8_t *lengths, uint32_t count, uint32_t simpleCount, const uint16_t *bases,
                        const uint16_t *extraBits, uint32_t *table, uint32_t rootBits)
{
    uint16_t codes[HUFF_MAX_SYMBOLS];
    uint32_t longest = ReversedCodes(lengths, count, codes);
    if (longest == 0)
        return 0;
    if (rootBits > longest)
        rootBits = longest;
    uint32_t rootSize = 1u << rootBits;
    FillInvalid(table, rootSize);

    // Codes that fit the first level fill every entry whose low bits they are.
    for (uint32_t s = 0; s < count; s++) {
        uint32_t len = lengths[s];
        if (len == 0 || len > rootBits)
            continue;
        uint32_t e = SymbolEntry(s, len, simpleCount, bases, extraBits);
        for (uint32_t i = codes[s]; i < rootSize; i += 1u << len)
            table[i] = e;
    }

    // Longer codes: first the widest sub-table each first-level pattern
    // needs, then the sub-tables, one after the other behind the first level.
    uint8_t subBits[1u << INFLATE_FAST_LIT_BITS] = {0};
    for (uint32_t s = 0; s < count; s++)
        if (lengths[s] > rootBits) {
            uint32_t prefix = codes[s] & (rootSize - 1);
            if (lengths[s] - rootBits > subBits[prefix])
                subBits[prefix] = (uint8_t)(lengths[s] - rootBits);
        }
    uint32_t used = rootSize;
    for (uint32_t prefix = 0; prefix < rootSize; prefix++) {
        uint32_t width = subBits[prefix];
        if (!width)
            continue;
        table[prefix] = FAST_LINK | FAST_EXCEPTIONAL | (used << FAST_VALUE_SHIFT) | (width << FAST_CODE_SHIFT) |
                        rootBits;
        FillInvalid(table + used, 1u << width);
        used += 1u << width;
    }
    for (uint32_t s = 0; s < count; s++) {
        uint32_t len = lengths[s];
        if (len <= rootBits)
            continue;
        uint32_t link = table[codes[s] & (rootSize - 1)];
        uint32_t *sub = table + (link >> FAST_VALUE_SHIFT);
        uint32_t width = (link >> FAST_CODE_SHIFT) & FAST_CODE_MASK;
        uint32_t e = SymbolEntry(s, len - rootBits, simpleCount, bases, extraBits);
        for (uint32_t i = codes[s] >> rootBits; i < (1u << width); i += 1u << (len - rootBits))
            sub[i] = e;
    }
    return rootBits;
}
