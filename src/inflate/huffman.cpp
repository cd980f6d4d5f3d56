// Builds the multi-level decoding tables of one Huffman code from its code
// lengths, and frees them.
//
// The table shapes are part of the decoder's behaviour, not just its speed:
// the careful decoding loop always ensures a table's full index width before
// a lookup, so the widths chosen here decide where short input fails.  They
// therefore follow one fixed rule, quirks included: a table whose first code
// cannot fill it is sized by the codes that follow, up to a cap, and ends one
// bit wider than the cap when it already starts there; and the table holding
// the end-of-block code ends exactly at that code's last bit, so data that
// ends right after the end-of-block code still decodes.
//
// One build is one heap block.  The rule is run twice over the same counts:
// once to size every table, once to fill them, so a build costs a single
// allocation and a single free, and links can be offsets instead of pointers.
#include "inflate/huffman.h"

#include "port/port.h"

// Everything one build works on; the two passes share it.
struct HuffmanBuild {
    const uint8_t *lengths;
    uint32_t count;
    uint32_t simpleCount;
    const uint16_t *bases;
    const uint16_t *extraBits;
    uint32_t lengthCount[HUFF_MAX_BITS + 1];   // codes of each length, dummy codes included
    uint16_t order[HUFF_MAX_SYMBOLS];          // symbols in canonical code order
    uint32_t realCodes;                        // codes in order[]; the dummy codes follow them
    uint32_t shortest, longest;                // lengths of the shortest and longest codes
    uint32_t cap;                              // the requested first-level width, clamped
    uint32_t endLength;                        // length of symbol 256's code (16 when absent)
    HuffmanEntry *block;                       // null while sizing
    uint32_t used;                             // entries laid out so far
};

// Counts, clamping, the completeness check (with dummy codes of
// the longest length filling every bit pattern no code uses) and the
// canonical order.  Returns HUFF_OK with `*missing` set to the number of
// dummy codes, or HUFF_OVERSUBSCRIBED.
static int CountCodes(HuffmanBuild *b, uint32_t *width, uint32_t *missing)
{
    // order[] is read only below realCodes, which the sort fills.
    uint32_t *cnt = b->lengthCount;
    for (uint32_t len = 0; len <= HUFF_MAX_BITS; len++)
        cnt[len] = 0;
    b->endLength = b->count > 256 ? (uint32_t)b->lengths[256] : (uint32_t)HUFF_MAX_BITS;
    for (uint32_t s = 0; s < b->count; s++)
        cnt[b->lengths[s]]++;

    uint32_t k = 1, g = HUFF_MAX_BITS;
    while (cnt[k] == 0)
        k++;
    while (cnt[g] == 0)
        g--;
    b->shortest = k;
    b->longest = g;
    b->cap = *width < k ? k : *width > g ? g : *width;

    // Each length halves the patterns left; a count above what is left
    // means the lengths are over-subscribed.
    int32_t y = 1 << k;
    for (uint32_t len = k; len < g; len++) {
        y -= (int32_t)cnt[len];
        if (y < 0)
            return HUFF_OVERSUBSCRIBED;
        y <<= 1;
    }
    y -= (int32_t)cnt[g];
    if (y < 0)
        return HUFF_OVERSUBSCRIBED;
    cnt[g] += (uint32_t)y;
    *missing = (uint32_t)y;

    uint32_t offs[HUFF_MAX_BITS + 1];
    offs[1] = 0;
    for (uint32_t len = 1; len < g; len++)
        offs[len + 1] = offs[len] + cnt[len];
    for (uint32_t s = 0; s < b->count; s++)
        if (b->lengths[s])
            b->order[offs[b->lengths[s]]++] = (uint16_t)s;
    b->realCodes = offs[g];
    return HUFF_OK;
}

// The width of a new table that starts w bits down for a code of
// length k, with `a` more codes of that length to come.
static uint32_t ChooseWidth(const HuffmanBuild *b, uint32_t k, uint32_t w, uint32_t a)
{
    uint32_t cap = b->longest - w < b->cap ? b->longest - w : b->cap;
    uint32_t j = k - w;
    if ((1u << j) > a + 1) {
        // Too few codes of this length to fill a (k - w)-bit table: widen it
        // while the longer codes still fill the patterns left.  The test of
        // the cap comes after the step, so a table already at the cap ends
        // one bit wider.
        uint32_t f = (1u << j) - (a + 1);
        uint32_t len = k;
        while (++j < cap) {
            f <<= 1;
            if (f <= b->lengthCount[++len])
                break;
            f -= b->lengthCount[len];
        }
    }
    if (w + j > b->endLength && w < b->endLength)
        j = b->endLength - w;
    return j;
}

// The entry of the code with canonical index `next`; `previous` is the value
// of the entry made just before it, which a dummy code repeats.
static HuffmanEntry CodeEntry(const HuffmanBuild *b, uint32_t next, uint32_t bits, uint16_t previous)
{
    HuffmanEntry e;
    e.bits = (uint8_t)bits;
    if (next >= b->realCodes) {
        e.op = HUFF_INVALID;
        e.value = previous;
        return e;
    }
    uint32_t s = b->order[next];
    if (s < b->simpleCount) {
        e.op = s == 256 ? HUFF_END_OF_BLOCK : HUFF_LITERAL;
        e.value = (uint16_t)s;
    } else {
        e.op = (uint8_t)b->extraBits[s - b->simpleCount];
        e.value = b->bases[s - b->simpleCount];
    }
    return e;
}

// Assigns the codes in canonical order (shorter first, then by
// symbol, the dummy codes last) and opens a table wherever a code does not end
// in the current one.  Sizes only when b->block is null, else fills.  The
// running code i is kept bit-reversed, as the stream delivers it.  Returns
// the first-level width.
static uint32_t LayTables(HuffmanBuild *b)
{
    // Level 0 stands for "no table yet"; open tables are levels 1 and up.
    uint32_t wid[HUFF_MAX_BITS + 2];    // index width of each open table
    uint32_t pat[HUFF_MAX_BITS + 2];    // low bits of the codes that lead into it
    uint32_t start[HUFF_MAX_BITS + 2];  // its first entry within the block
    wid[0] = 0;
    pat[1] = 0;
    // k: the code length at hand, a: codes of it still to lay, h: the open
    // table's level, w: bits the tables above it take, i: the running code.
    uint32_t h = 0, w = 0, i = 0, next = 0;
    uint16_t previous = 0;

    for (uint32_t k = b->shortest; k <= b->longest; k++) {
        for (uint32_t a = b->lengthCount[k]; a-- > 0;) {
            while (k > w + wid[h]) {
                w += wid[h];
                h++;
                uint32_t j = ChooseWidth(b, k, w, a);
                wid[h] = j;
                start[h] = b->used;
                b->used += 1u << j;
                if (h > 1) {
                    pat[h] = i;
                    previous = (uint16_t)(start[h] >> 1);
                    if (b->block) {
                        HuffmanEntry link;
                        link.op = (uint8_t)(HUFF_LINK_BASE + j);
                        link.bits = (uint8_t)wid[h - 1];
                        link.value = previous;
                        uint32_t index = (i & ((1u << w) - 1)) >> (w - wid[h - 1]);
                        b->block[start[h - 1] + index] = link;
                    }
                }
            }

            HuffmanEntry e = CodeEntry(b, next++, k - w, previous);
            previous = e.value;
            if (b->block) {
                HuffmanEntry *table = b->block + start[h];
                uint32_t size = 1u << wid[h];
                for (uint32_t j = i >> w; j < size; j += 1u << (k - w))
                    table[j] = e;
            }

            // Next code in bit-reversed order: clear the trailing run of set
            // bits from the top of the code down, then set the bit below it.
            uint32_t j = 1u << (k - 1);
            while (i & j) {
                i ^= j;
                j >>= 1;
            }
            i ^= j;

            while ((i & ((1u << w) - 1)) != pat[h]) {
                h--;
                w -= wid[h];
            }
        }
    }
    return wid[1];
}

int BuildHuffmanTable(const uint8_t *lengths, uint32_t count, uint32_t simpleCount,
                      const uint16_t *bases, const uint16_t *extraBits,
                      HuffmanEntry **table, uint32_t *width)
{
    HuffmanBuild b;
    b.lengths = lengths;
    b.count = count;
    b.simpleCount = simpleCount;
    b.bases = bases;
    b.extraBits = extraBits;

    uint32_t nonzero = 0;
    for (uint32_t s = 0; s < count; s++)
        nonzero |= lengths[s];
    if (nonzero == 0) {
        *table = 0;
        *width = 0;
        return HUFF_OK;
    }

    uint32_t missing;
    if (CountCodes(&b, width, &missing) != HUFF_OK)
        return HUFF_OVERSUBSCRIBED;

    // First pass: sizes only.  A build stays below 2^(g+1) <= 131072 entries,
    // which the links' 16-bit pair offsets reach: with the dummy codes every
    // code is complete, no table has more entries than the 2^(g-w) patterns
    // of the longest code below its depth w, and a table with sub-tables has
    // at most half that, a quarter one level further up, and so on.  (The
    // largest seen, 98300 entries, has a 15-bit first level over 32766
    // two-entry sub-tables.)
    b.block = 0;
    b.used = 0;
    LayTables(&b);

    b.block = (HuffmanEntry *)PortAlloc((size_t)b.used * sizeof(HuffmanEntry));
    if (!b.block) {
        *table = 0;
        return HUFF_NO_MEMORY;
    }
    // Second pass: the same walk, now writing entries.
    b.used = 0;
    *width = LayTables(&b);
    *table = b.block;
    return missing != 0 && b.longest != 1 ? HUFF_INCOMPLETE : HUFF_OK;
}

void FreeHuffmanTable(HuffmanEntry *table)
{
    PortFree(table);
}
