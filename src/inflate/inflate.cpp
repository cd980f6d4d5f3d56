// The Deflate decoder's outer layers: one entry's run over its blocks, the
// block header, stored blocks, and the fixed and dynamic codes (reading a
// dynamic block's code lengths and having its tables built).  The hot part,
// decoding literal/length and distance codes, is in inflate_codes.cpp; the
// window in window.cpp; a block's tables in fast_table.cpp.
//
// Every result is decided by the careful bit reader of inflate_internal.h:
// a routine fails with INFLATE_INPUT_END at exactly the bit where the data
// runs out, whatever happened to be buffered.
#include "inflate/inflate_internal.h"

#include "port/port.h"

static const uint8_t CODE_LENGTH_ORDER[INFLATE_CODE_LENGTHS] = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

enum {
    INFLATE_FIXED_LIT_BITS = 7,     // first-level widths asked for the fixed codes
    INFLATE_FIXED_DIST_BITS = 5,
    INFLATE_DYN_LENGTH_BITS = 7     // ... and for a dynamic block's code-length code
};

static int InflateStored(InflateStream *s)
{
    LOADBITS(s);
    DROPBITS(bitCnt & 7);
    NEEDBITS(16);
    uint32_t len = BITS(16);
    DROPBITS(16);
    NEEDBITS(16);
    if (len != (~(uint32_t)bitBuf & 0xFFFF))
        return INFLATE_BAD_DATA;
    DROPBITS(16);

    // The bit buffer is empty now: the careful reader never holds more than
    // 23 bits, so once aligned it holds 0, 8 or 16, and LEN and NLEN take
    // exactly what it held and what it loaded.  The data comes straight from
    // the input, as much as fits before the next flush.  The buffer's bits
    // above bitCnt mirror input that is now copied past.
    uint8_t *window = WindowStart(s);
    uint32_t pos = s->windowPos;
    if (len)
        bitBuf = 0;
    while (len) {
        if (in == end) {
            int r = NextInput(s, &in, &end);
            if (r != INFLATE_OK) {
                s->windowPos = pos;
                return r;
            }
        }
        uint32_t n = (uint32_t)(end - in);
        if (n > len)
            n = len;
        if (n > WINDOW_SIZE - pos)
            n = WINDOW_SIZE - pos;
        CopyBytes(window + pos, in, n);
        in += n;
        pos += n;
        len -= n;
        if (pos == WINDOW_SIZE) {
            int r = FlushFullWindow(s);
            if (r)
                return r;
            window = WindowStart(s);
            pos = 0;
        }
    }
    STOREBITS(s);
    s->windowPos = pos;
    return INFLATE_OK;
}

// The fixed codes' lengths: literal/length symbols in runs of one length,
// every distance symbol five bits (of which 30 and 31 never occur).
static const struct {
    uint16_t end;                   // the first symbol after the run
    uint8_t length;
} FIXED_LIT_RUNS[] = {{144, 8}, {256, 9}, {280, 7}, {288, 8}};
enum {
    FIXED_LIT_SYMBOLS = 288,
    FIXED_DIST_SYMBOLS = 30,
    FIXED_DIST_LENGTH = 5
};

// The fixed codes' careful tables, kept in the stream for the run, and their
// fast tables in the work area.  INFLATE_OK, or INFLATE_NO_MEMORY with
// nothing kept.
static int BuildFixedTables(InflateStream *s)
{
    uint8_t lit[FIXED_LIT_SYMBOLS], dist[FIXED_DIST_SYMBOLS];
    uint32_t sym = 0;
    for (const auto &run : FIXED_LIT_RUNS)
        for (; sym < run.end; sym++)
            lit[sym] = run.length;
    for (sym = 0; sym < FIXED_DIST_SYMBOLS; sym++)
        dist[sym] = FIXED_DIST_LENGTH;

    s->fixedLitBits = INFLATE_FIXED_LIT_BITS;
    int r = BuildHuffmanTable(lit, FIXED_LIT_SYMBOLS, 257, LENGTH_BASE, LENGTH_EXTRA, &s->fixedLitTable,
                              &s->fixedLitBits);
    if (r != HUFF_OK) {
        s->fixedLitTable = 0;
        return r;
    }
    s->fixedDistBits = INFLATE_FIXED_DIST_BITS;
    // Thirty codes of five bits leave two patterns without a code: the
    // incomplete result is expected.
    r = BuildHuffmanTable(dist, FIXED_DIST_SYMBOLS, 0, DIST_BASE, DIST_EXTRA, &s->fixedDistTable,
                          &s->fixedDistBits);
    if (r >= HUFF_OVERSUBSCRIBED) {
        FreeHuffmanTable(s->fixedLitTable);
        s->fixedLitTable = 0;
        return r;
    }
    uint32_t width;
    BuildFastTable(dist, FIXED_DIST_SYMBOLS, 0, DIST_BASE, DIST_EXTRA, s->work->fixedFastDist,
                   INFLATE_FAST_DIST_BITS, &width);
    BuildFastTable(lit, FIXED_LIT_SYMBOLS, 257, LENGTH_BASE, LENGTH_EXTRA, s->work->fixedFastLit,
                   INFLATE_FAST_LIT_BITS, &width);
    return INFLATE_OK;
}

static int InflateFixed(InflateStream *s)
{
    if (!s->fixedLitTable) {
        int r = BuildFixedTables(s);
        if (r)
            return r;
    }
    InflateTables t = {s->fixedLitTable, s->fixedDistTable, s->fixedLitBits, s->fixedDistBits,
                       s->work->fixedFastLit, s->work->fixedFastDist, INFLATE_FAST_LIT_BITS, INFLATE_FAST_DIST_BITS,
                       0, 0, 0};
    return InflateCodes(s, &t);
}

// A table of a dynamic block's code-length or literal/length code, both of
// which must be complete: an incomplete code (or none at all) is bad data,
// and its table is freed here.
static int BuildCompleteTable(const uint8_t *lens, uint32_t count, uint32_t simpleCount, const uint16_t *bases,
                              const uint16_t *extraBits, HuffmanEntry **table, uint32_t *width)
{
    int r = BuildHuffmanTable(lens, count, simpleCount, bases, extraBits, table, width);
    if (*width == 0)
        r = INFLATE_BAD_DATA;
    if (r == HUFF_INCOMPLETE)
        FreeHuffmanTable(*table);
    return r;
}

// Reads n code lengths into lens with the code-length code's table (which
// has no sub-tables, and whose patterns without a code repeat the last real
// symbol, so the value is all a lookup needs).  INFLATE_OK, or the result
// that ends the block.
static int ReadLengthSymbols(InflateStream *s, const HuffmanEntry *tl, uint32_t bl, uint8_t *lens, uint32_t n)
{
    LOADBITS(s);
    uint32_t i = 0, prev = 0;
    while (i < n) {
        NEEDBITS(bl);
        HuffmanEntry t = tl[BITS(bl)];
        DROPBITS(t.bits);
        uint32_t sym = t.value;
        if (sym < 16) {
            lens[i++] = (uint8_t)sym;
            prev = sym;
            continue;
        }
        // 16 repeats the previous length 3 to 6 times, 17 and 18 give 3 to
        // 10 and 11 to 138 zeros.
        uint32_t extra = sym == 16 ? 2 : sym == 17 ? 3 : 7;
        uint32_t base = sym == 18 ? 11 : 3;
        NEEDBITS(extra);
        uint32_t rep = base + BITS(extra);
        DROPBITS(extra);
        if (i + rep > n)
            return INFLATE_BAD_DATA;
        if (sym != 16)
            prev = 0;
        while (rep--)
            lens[i++] = (uint8_t)prev;
    }
    STOREBITS(s);
    return INFLATE_OK;
}

// Reads a dynamic block's header and its nl + nd code lengths into lens.
// Only the code-length code's table is built here, and it is freed on every
// path.  INFLATE_OK, or the result that ends the block.
static int ReadCodeLengths(InflateStream *s, uint8_t *lens, uint32_t *nl, uint32_t *nd)
{
    LOADBITS(s);
    NEEDBITS(5);
    *nl = 257 + BITS(5);
    DROPBITS(5);
    NEEDBITS(5);
    *nd = 1 + BITS(5);
    DROPBITS(5);
    NEEDBITS(4);
    uint32_t nb = 4 + BITS(4);
    DROPBITS(4);
    uint32_t j = 0;
    for (; j < nb; j++) {
        NEEDBITS(3);
        lens[CODE_LENGTH_ORDER[j]] = (uint8_t)BITS(3);
        DROPBITS(3);
    }
    for (; j < INFLATE_CODE_LENGTHS; j++)
        lens[CODE_LENGTH_ORDER[j]] = 0;
    STOREBITS(s);

    // An incomplete code-length code is refused (the builder calls a single
    // one-bit code complete, and that one is accepted).
    HuffmanEntry *tl;
    uint32_t bl = INFLATE_DYN_LENGTH_BITS;
    int r = BuildCompleteTable(lens, INFLATE_CODE_LENGTHS, INFLATE_CODE_LENGTHS, 0, 0, &tl, &bl);
    if (r != HUFF_OK)
        return r;
    r = ReadLengthSymbols(s, tl, bl, lens, *nl + *nd);
    FreeHuffmanTable(tl);
    return r;
}

static int InflateDynamic(InflateStream *s)
{
    uint8_t lens[HUFF_MAX_SYMBOLS + INFLATE_DIST_SYMBOLS];
    uint32_t nl, nd;
    int r = ReadCodeLengths(s, lens, &nl, &nd);
    if (r)
        return r;

    // Only the fast tables are built here; they judge the lengths as the
    // careful ones would.  An incomplete literal/length code (or none at all)
    // is refused.
    InflateWork *work = s->work;
    InflateTables t = {0, 0, 0, 0, work->fastLit, work->fastDist, 0, 0, lens, nl, nd};
    r = BuildFastTable(lens, nl, 257, LENGTH_BASE, LENGTH_EXTRA, work->fastLit, INFLATE_FAST_LIT_BITS,
                       &t.fastLitBits);
    if (r == HUFF_OK && t.fastLitBits == 0)
        r = INFLATE_BAD_DATA;
    if (r != HUFF_OK)
        return r;

    // An incomplete distance code is accepted: only a pattern without a code,
    // if it occurs, is an error.  No distance code at all is accepted only
    // when the block cannot have length symbols.
    r = BuildFastTable(lens + nl, nd, 0, DIST_BASE, DIST_EXTRA, work->fastDist, INFLATE_FAST_DIST_BITS,
                       &t.fastDistBits);
    if (r >= HUFF_OVERSUBSCRIBED)
        return r;
    if (t.fastDistBits == 0 && nl > 257)
        return INFLATE_BAD_DATA;

    r = InflateCodes(s, &t);
    FreeHuffmanTable(t.lit);
    FreeHuffmanTable(t.dist);
    return r;
}

static int InflateBlock(InflateStream *s, uint32_t *last)
{
    LOADBITS(s);
    NEEDBITS(1);
    *last = BITS(1);
    DROPBITS(1);
    NEEDBITS(2);
    uint32_t type = BITS(2);
    DROPBITS(2);
    STOREBITS(s);
    switch (type) {
    case 0:
        return InflateStored(s);
    case 1:
        return InflateFixed(s);
    case 2:
        return InflateDynamic(s);
    default:
        return INFLATE_BAD_BLOCK;
    }
}

static int InflateBlocks(InflateStream *s)
{
    uint32_t last;
    do {
        int r = InflateBlock(s, &last);
        if (r)
            return r;
    } while (!last);
    return s->hooks.flush(s->hooks.flushContext, WindowStart(s), s->windowPos);
}

int Inflate(InflateStream *s)
{
    if (!s->work) {
        s->work = NewInflateWork(InflateBestFastLoop());
        if (!s->work)
            return INFLATE_NO_MEMORY;
    }
    StartWindow(s);
    s->bitBuffer = 0;
    s->bitCount = 0;
    int r = InflateBlocks(s);
    EndWindow(s);
    return r;
}

void FreeInflateRun(InflateStream *s)
{
    if (s->fixedLitTable) {
        FreeHuffmanTable(s->fixedDistTable);
        FreeHuffmanTable(s->fixedLitTable);
        s->fixedDistTable = 0;
        s->fixedLitTable = 0;
    }
    PortFree(s->work);
    s->work = 0;
}
