// What the decoder's files share: the RFC 1951 tables, the bit-reader
// vocabulary, the window and a block's tables.  Not for use outside
// src/inflate.
#ifndef SFX_INFLATE_INTERNAL_H
#define SFX_INFLATE_INTERNAL_H

#include <stddef.h>
#include <stdint.h>
#include "inflate/inflate.h"
#include "util/bytes.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the bit reader loads little-endian words"
#endif

enum {
    INFLATE_LENGTH_SYMBOLS = 31,    // literal/length symbols 257 .. 287
    INFLATE_DIST_SYMBOLS = 32,      // distance symbols 0 .. 31 (30 and 31 never valid)
    INFLATE_CODE_LENGTHS = 19,      // code-length symbols 0 .. 18
    INFLATE_MAX_LENGTH = 258        // longest back-reference
};

extern const uint16_t LENGTH_BASE[INFLATE_LENGTH_SYMBOLS];
extern const uint16_t LENGTH_EXTRA[INFLATE_LENGTH_SYMBOLS];
extern const uint16_t DIST_BASE[INFLATE_DIST_SYMBOLS];
extern const uint16_t DIST_EXTRA[INFLATE_DIST_SYMBOLS];

// Result of the code loop's pieces when the block goes on.
enum { INFLATE_CONTINUE = -1 };

// A table builder's result passes on as the decoder's: a code that must be
// complete and is not is bad data, an over-subscribed one a bad block.
static_assert((int)HUFF_OK == (int)INFLATE_OK && (int)HUFF_INCOMPLETE == (int)INFLATE_BAD_DATA &&
                  (int)HUFF_OVERSUBSCRIBED == (int)INFLATE_BAD_BLOCK && (int)HUFF_NO_MEMORY == (int)INFLATE_NO_MEMORY,
              "table-builder results are decoder results");

// The fast loop's own tables (see fast_table.cpp): first-level widths, and
// room for the worst case of codes of at most 15 bits (every sub-table at
// most 2^(15 - first-level width) entries, at most one per symbol).
enum {
    INFLATE_FAST_LIT_BITS = 11,
    INFLATE_FAST_DIST_BITS = 9,
    INFLATE_FAST_LIT_ENTRIES = (1 << INFLATE_FAST_LIT_BITS) + 288 * (1 << (15 - INFLATE_FAST_LIT_BITS)),
    INFLATE_FAST_DIST_ENTRIES = (1 << INFLATE_FAST_DIST_BITS) + 32 * (1 << (15 - INFLATE_FAST_DIST_BITS)),
    INFLATE_FIXED_FAST_LIT_ENTRIES = 1 << INFLATE_FAST_LIT_BITS,   // the fixed codes fit the first levels
    INFLATE_FIXED_FAST_DIST_ENTRIES = 1 << INFLATE_FAST_DIST_BITS,
    INFLATE_OVERRUN = 64,                       // bytes past the current window the fast loop may write
    INFLATE_SLOTS = 4,                          // windows in the linear buffer
    INFLATE_HISTORY_BYTES = INFLATE_SLOTS * WINDOW_SIZE + INFLATE_OVERRUN
};

struct InflateWork {
    // The window while an entry is decoded (window.cpp says how it works):
    // INFLATE_SLOTS windows and the fast loop's overrun, output in slot
    // `slot`, the previous 32 KiB in the slot before it.
    uint8_t history[INFLATE_HISTORY_BYTES];
    uint32_t slot;
    const uint8_t *mirror;  // slot 0 equals this caller's window ...
    uint32_t stale;         // ... except for its first `stale` bytes
    uint32_t moved;         // the output left slot 1 during this entry
    // the build of the fast loop that runs: InflateBestFastLoop's choice
    // when the area is made (the tests and the fuzz target try each)
    uint32_t fastLoop;
    // the fast loop's tables: the current dynamic block's, and the fixed
    // codes' (built with the stream's cached fixed tables)
    uint32_t fastLit[INFLATE_FAST_LIT_ENTRIES];
    uint32_t fastDist[INFLATE_FAST_DIST_ENTRIES];
    uint32_t fixedFastLit[INFLATE_FIXED_FAST_LIT_ENTRIES];
    uint32_t fixedFastDist[INFLATE_FIXED_FAST_DIST_ENTRIES];
};

// One block's two codes, in both shapes.  The careful loop's tables are
// needed only where the input runs out within a block, so a dynamic block
// builds them from its code lengths when that loop first runs (and frees
// them at the block's end); a fixed block has the stream's cached ones.
struct InflateTables {
    HuffmanEntry *lit, *dist;           // as BuildHuffmanTable shapes them: the careful loop's
    uint32_t litBits, distBits;         // (both null until built)
    const uint32_t *fastLit, *fastDist; // wide first levels: the other loops'
    uint32_t fastLitBits, fastDistBits;
    const uint8_t *lengths;             // a dynamic block's literal/length code lengths, then
    uint32_t litCount, distCount;       // its distance code lengths; null for a fixed block
};

// A fast-loop table entry (fast_table.cpp), laid out so that the loop's
// common steps are one operation each: the sign bit tells a literal, the low
// byte is the shift that consumes the entry (the count of bits is lowered by
// the whole entry, see inflate_codes.cpp), and a length or distance takes its
// extra bits out of the bits the shift removed.
//   bits 0-7    bits to consume: the code's bits at this level, plus the
//               extra bits of a length or distance; a link's first-level width
//   bits 8-11   the code's bits at this level (a link: its sub-table's width),
//               read as bits 8-12 (FAST_CODE_MASK), which a 32-bit shift
//               takes as it is: bit 12 is set in end-of-block entries only
//   bits 12-15  kind flags below; none for a literal, length or distance
//   bits 16-30  value: literal byte, base, or a link's sub-table offset in
//               entries from the table's start
//   bit 31      literal
enum {
    FAST_END_OF_BLOCK = 0x1000,
    FAST_LINK = 0x2000,
    FAST_INVALID = 0x4000,
    FAST_EXCEPTIONAL = 0x8000,          // any of the three above
    FAST_CODE_SHIFT = 8,
    FAST_CODE_MASK = 0x1F,
    FAST_VALUE_SHIFT = 16
};
static const uint32_t FAST_LITERAL = 0x80000000u;

// The builds of the fast loop: plain, and with BMI2 on x86-64 processors
// that have it.  InflateBestFastLoop tells the one this processor runs best.
enum { INFLATE_FAST_PLAIN = 0, INFLATE_FAST_BMI2 = 1 };
uint32_t InflateBestFastLoop(void);

// A work area that runs the given build of the fast loop (window.cpp); NULL
// when there is no memory.
InflateWork *NewInflateWork(uint32_t fastLoop);

// Decodes literal/length and distance codes up to the end-of-block code.
// A dynamic block's careful tables, if it built them, are the caller's to
// free.
int InflateCodes(InflateStream *s, InflateTables *t);

// Builds a dynamic block's careful tables from t->lengths (fast_table.cpp).
// INFLATE_OK, or INFLATE_NO_MEMORY with whatever was built left in t for the
// caller to free.
int BuildCarefulTables(InflateTables *t);

// Builds a fast-loop table from code lengths (0 .. 15; simpleCount, bases
// and extraBits as for BuildHuffmanTable) into `table`, with a first level of
// exactly rootBits bits (also when every code is shorter, so the loops mask
// with constants), and judges the
// lengths as BuildHuffmanTable does: HUFF_OK, HUFF_INCOMPLETE (built, the
// patterns without a code invalid) or HUFF_OVERSUBSCRIBED (nothing built).
// *width receives rootBits, or 0 when no symbol has a code.
int BuildFastTable(const uint8_t *lengths, uint32_t count, uint32_t simpleCount, const uint16_t *bases,
                   const uint16_t *extraBits, uint32_t *table, uint32_t rootBits, uint32_t *width);

// The window (window.cpp).  The current window: output position 0.
static inline uint8_t *WindowStart(InflateStream *s)
{
    return s->work->history + s->work->slot * WINDOW_SIZE;
}

// An entry's start, in the work area: the caller's window read into slot 0
// as far as it changed, output at position 0 of slot 1.
void StartWindow(InflateStream *s);

// The flush of a full window: hands it to the caller, then moves on to the
// next slot.  Sets windowPos to 0, or leaves it at WINDOW_SIZE with the
// hook's INFLATE_STOPPED / INFLATE_WRITE_FAILED.
int FlushFullWindow(InflateStream *s);

// An entry's end, whatever its result: the caller's window written back
// from the linear buffer as far as the entry changed it.
void EndWindow(InflateStream *s);

// The careful bit reader.  It works on locals named bitBuf, bitCnt, in and
// end, takes one byte at a time, and never looks at or past `end`; when the
// input at hand is used up it asks the stream's input hook for the next
// piece, so a routine that uses it fails with INFLATE_INPUT_END at exactly
// the bit where the compressed data runs out.  It never holds more than 23
// bits, so its buffer is a machine word (32 bits on the 32-bit stub); the
// fast loops keep a 64-bit one and give whole bytes back to the input when
// they stop (GIVEBACK), so the stream's buffer holds at most 7 bits between
// them.  The fast loops run within one piece of input, so what they give
// back always lies in the piece at hand.
// LOADBITS / STOREBITS: copy the stream's bit reader into locals and back.
typedef uintptr_t BitWord;
#define LOADBITS_AS(type, s)          \
    type bitBuf = (type)(s)->bitBuffer; \
    uint32_t bitCnt = (s)->bitCount;  \
    const uint8_t *in = (s)->inputPtr; \
    const uint8_t *end = (s)->inputEnd
#define LOADBITS(s) LOADBITS_AS(BitWord, s)
#define STOREBITS(s)                \
    do {                            \
        (s)->bitBuffer = bitBuf;    \
        (s)->bitCount = bitCnt;     \
        (s)->inputPtr = in;         \
    } while (0)
// GIVEBACK: returns the buffer's whole bytes to the input; the low bitCnt & 7
// bits stay, and the bits above them are cleared.  Only the low byte of
// bitCnt is taken: the fast loops leave other bits above it.
#define GIVEBACK()                                  \
    do {                                            \
        bitCnt = (uint8_t)bitCnt;                   \
        in -= bitCnt >> 3;                          \
        bitCnt &= 7;                                \
        bitBuf &= ((uint64_t)1 << bitCnt) - 1;      \
    } while (0)

// The next piece of input, for a reader whose `in` has reached `end`:
// INFLATE_OK with both moved to it, or the result that ends the stream.
static inline int NextInput(InflateStream *s, const uint8_t **in, const uint8_t **end)
{
    if (!s->hooks.nextInput)
        return INFLATE_INPUT_END;
    s->inputPtr = *in;
    int r = s->hooks.nextInput(s->hooks.inputContext, &s->inputPtr, &s->inputEnd);
    if (r == INFLATE_OK && s->inputPtr == s->inputEnd)
        r = INFLATE_INPUT_END;
    *in = s->inputPtr;
    *end = s->inputEnd;
    return r;
}

// NEEDBITS(n): at least n (at most 16) bits in bitBuf, or return the result
// that ends the stream (INFLATE_INPUT_END, or the input hook's stop).
#define NEEDBITS(n)                                                         \
    do {                                                                    \
        while (bitCnt < (uint32_t)(n)) {                                    \
            if (in == end) {                                                \
                int needResult_ = NextInput(s, &in, &end);                  \
                if (needResult_ != INFLATE_OK)                              \
                    return needResult_;                                     \
            }                                                               \
            bitBuf |= (BitWord)*in++ << bitCnt;                             \
            bitCnt += 8;                                                    \
        }                                                                   \
    } while (0)
// BITS(n): the next n bits, without consuming them.
#define BITS(n) ((uint32_t)bitBuf & ((1u << (n)) - 1))
// DROPBITS(n): consumes n bits.
#define DROPBITS(n)             \
    do {                        \
        bitBuf >>= (n);         \
        bitCnt -= (uint32_t)(n); \
    } while (0)

#endif
