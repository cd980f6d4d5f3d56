// Multi-level Huffman decoding tables for the Deflate decoder.
//
// A table set turns a list of code lengths into lookups indexed by stream
// bits (first stream bit = bit 0 of the index): a first-level table of a
// chosen width, and sub-tables for the codes that are longer.  The decoder's
// speed rests on one 32-bit load per lookup that carries everything it needs,
// and on invalid bit patterns living in the tables themselves, so the decode
// loop tests one field and never validates a symbol on its own.
#ifndef SFX_HUFFMAN_H
#define SFX_HUFFMAN_H

#include <stdint.h>

// One table entry, packed into 32 bits (op, bits, value in that order, so a
// little-endian load puts op in bits 0-7, bits in 8-15 and value in 16-31).
//
// op:
//   0 .. 13  a length or distance symbol: value is its base, and op further
//            stream bits are added to it (the count comes from the caller's
//            extra-bits table)
//   15       HUFF_END_OF_BLOCK: symbol 256, value 256
//   16       HUFF_LITERAL: a symbol below the caller's simple count (a literal
//            byte, or a code-length symbol 0 .. 18); value is the symbol
//   17 .. 32 a link: a sub-table follows, indexed by the next op - 16 bits
//   99       HUFF_INVALID: no code has this bit pattern (tables of incomplete
//            codes only), or a symbol the caller's extra-bits table marks 99
// bits: stream bits this lookup consumes: for a code, its length minus the
//   bits consumed by the tables above; for a link, the index width of the
//   table that holds the link.
// value: the symbol or base; for a link, where its sub-table starts, counted
//   in pairs of entries from the first entry of the first-level table (every
//   table has an even number of entries, so a 16-bit field reaches 131072
//   entries, more than any build can make).  An invalid entry for a bit
//   pattern without a code repeats the value of the entry made just before
//   it; the code-length reader relies on that (its tables have no links).
struct HuffmanEntry {
    uint8_t op;
    uint8_t bits;
    uint16_t value;
};

static_assert(sizeof(HuffmanEntry) == 4, "a table entry is one 32-bit load");

enum {
    HUFF_END_OF_BLOCK = 15,
    HUFF_LITERAL = 16,
    HUFF_LINK_BASE = 16,          // a link's op is HUFF_LINK_BASE + its sub-table's width
    HUFF_INVALID = 99,
    HUFF_MAX_BITS = 16,           // longest code the builder accepts
    HUFF_MAX_SYMBOLS = 288        // largest alphabet
};

// Results of BuildHuffmanTable.
enum {
    HUFF_OK = 0,                  // built; the code is complete (or all lengths are 0, or the longest is 1)
    HUFF_INCOMPLETE = 1,          // built; patterns without a code hold HUFF_INVALID; the caller decides
    HUFF_OVERSUBSCRIBED = 2,      // nothing allocated
    HUFF_NO_MEMORY = 3            // nothing left allocated; the handle must not be used
};

// The sub-table a link entry leads to, given the first-level table.
static inline const HuffmanEntry *HuffmanSubTable(const HuffmanEntry *root, HuffmanEntry link)
{
    return root + ((uint32_t)link.value << 1);
}

// Builds the tables of one code.
//   lengths[0 .. count - 1]: code length of each symbol, 0 (no code) to 16;
//     count is 1 to 288.
//   simpleCount: symbols below it are simple (op HUFF_LITERAL, or
//     HUFF_END_OF_BLOCK for symbol 256, value = the symbol); a symbol s at or
//     above it takes value bases[s - simpleCount] and op the low byte of
//     extraBits[s - simpleCount].  bases and extraBits may be null when every
//     symbol is simple.
//   table: receives the first-level table (null when all lengths are 0); left
//     unchanged by HUFF_OVERSUBSCRIBED.
//   width: in, the requested first-level width; out, the width it really has
//     (0 when all lengths are 0; meaningless after results 2 and 3).
// The whole set is one heap block from PortAlloc: the first-level table at its
// start, the sub-tables after it in the order they were opened.  The caller
// frees it with FreeHuffmanTable when the result is 0 or 1.
int BuildHuffmanTable(const uint8_t *lengths, uint32_t count, uint32_t simpleCount,
                      const uint16_t *bases, const uint16_t *extraBits,
                      HuffmanEntry **table, uint32_t *width);

// Frees a table set; a null handle does nothing.
void FreeHuffmanTable(HuffmanEntry *table);

#endif
