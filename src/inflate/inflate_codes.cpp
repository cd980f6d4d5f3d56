// Decoding literal/length and distance codes: where nearly all the time goes.
//
// Three loops share the work.  The fast loop runs only while at least
// INFLATE_FAST_INPUT bytes of input and more than a longest copy of window
// room remain: then one 8-byte load tops the 64-bit bit buffer up to 56 bits
// or more, enough for three literal codes or a literal/length + distance pair
// with their extra bits, so the loop never checks for the end of the input
// and never needs a window flush.  No load reaches past inputEnd.  It decodes
// with wide tables of its own (fast_table.cpp) and copies in whole words,
// which may run up to 31 bytes past a copy's end into the rest of the
// window (see window.cpp): bytes that are written properly before they are
// flushed or read.  Near the window's end the edge loop takes over with the
// same tables and refill, one code per round, and copies whole matches in
// words up to the window's end, flushes, and goes on in the next window.
// Only where fewer than INFLATE_FAST_INPUT bytes of input are left does the
// careful loop run, with the byte-at-a-time bit reader and the tables shaped
// by huffman.cpp (built then, once per block), and it alone decides where
// short input fails.  All loops see the same stream bits and the same codes,
// so where each ran changes no result.  How each step was measured and
// what it brought: docs/decoder-speed.md; what did not help: at the end.
#include "inflate/inflate_internal.h"

#if defined(__x86_64__)
#include <cpuid.h>
#endif

enum {
    INFLATE_FAST_INPUT = 15,        // a refill that takes up to 7 bytes, then one that loads 8
    INFLATE_FAST_ENTRY = INFLATE_FAST_INPUT + 7,    // the fast loop's first refill may take 7
    INFLATE_FAST_OUTPUT = 2 + INFLATE_MAX_LENGTH,           // most one round writes
    INFLATE_FAST_ROOM = WINDOW_SIZE - INFLATE_FAST_OUTPUT,  // the fast loop runs below this fill
    INFLATE_ROUND_INPUT = 14,       // most input a round of the fast loop takes: two refills
    INFLATE_REFILL_BITS = 56,       // bits a refill guarantees
    INFLATE_PAIR_TAIL_BITS = 28 + 11    // a distance with its extra bits, then the next lookup
};

static_assert(INFLATE_OVERRUN >= 32, "room for a copy's last words");

// Little-endian loads and stores of any alignment.
static ALWAYS_INLINE uint64_t Load64(const uint8_t *p)
{
    uint64_t v;
    __builtin_memcpy(&v, p, 8);
    return v;
}

static ALWAYS_INLINE void Copy8(uint8_t *d, const uint8_t *s)
{
#if defined(__x86_64__)
    uint64_t v;
    __builtin_memcpy(&v, s, 8);
    __builtin_memcpy(d, &v, 8);
#else
    uint32_t a, b;
    __builtin_memcpy(&a, s, 4);
    __builtin_memcpy(&b, s + 4, 4);
    __builtin_memcpy(d, &a, 4);
    __builtin_memcpy(d + 4, &b, 4);
#endif
}

// The fast loop's copy of len (3 .. 258) bytes from dist (1 .. 32768) bytes
// back.  Whole words only: it writes up to 31 bytes past d + len, and reads
// no further than it writes.  A word is read only after every byte of it was
// written, since words never reach back less than their own size.
static ALWAYS_INLINE void CopyMatch(uint8_t *d, uint32_t len, uint32_t dist)
{
    const uint8_t *s = d - dist;
    uint8_t *stop = d + len;
    if (dist >= 16) {
        // Most matches are short: the first 32 bytes straight.
        Move16(d, s);
        Move16(d + 16, s + 16);
        if (len > 32) {
            d += 32;
            s += 32;
            do {
                Move16(d, s);
                Move16(d + 16, s + 16);
                d += 32;
                s += 32;
            } while (d < stop);
        }
    } else if (dist >= 8) {
        do {
            Copy8(d, s);
            d += 8;
            s += 8;
        } while (d < stop);
    } else if (dist == 1) {
        uint64_t v = d[-1] * 0x0101010101010101ull;
        do {
            __builtin_memcpy(d, &v, 8);
            d += 8;
        } while (d < stop);
    } else {
        // A short period: write its first repeats byte by byte until the
        // output runs a whole number of periods, at least 8 bytes, ahead of
        // a source; then words from that far back.
        uint32_t far = dist * ((8 + dist - 1) / dist);
        for (uint32_t i = 0; i < far; i++)
            d[i] = s[i];
        d += far;
        s = d - far;
        while (d < stop) {
            Copy8(d, s);
            d += 8;
            s += 8;
        }
    }
}

// The fast loop's bit reader, on top of the careful one's locals.  Only the
// low byte of bitCnt counts while the fast loops run: an entry is consumed by
// subtracting all of it, so the bits above are left over from entries' other
// fields (FASTBITS gives the count; GIVEBACK clears the rest).
// REFILL: tops bitBuf up to 56 .. 63 bits, taking whole bytes only; needs 8
//   readable bytes at `in`.
// CONSUME(e): drops the bits of a fast-table entry.  (An entry's low byte is
//   at most 22, so a shift takes it as it is, without a mask.)
// EXTRA(e, saved): a length's or distance's extra bits, which followed its
//   code in `saved`, the buffer before CONSUME(e); its value adds the base.
// FOLLOW(table, e): the sub-table entry a link leads to, once the link's
//   first-level bits are consumed.
#define FASTBITS() ((uint8_t)bitCnt)
#define REFILL()                                 \
    do {                                         \
        bitBuf |= Load64(in) << (bitCnt & 63);   \
        in += 7 - ((bitCnt >> 3) & 7);           \
        bitCnt |= INFLATE_REFILL_BITS;           \
    } while (0)
#define CONSUME(e)                  \
    do {                            \
        bitBuf >>= (e) & 63;        \
        bitCnt -= (e);              \
    } while (0)
#define EXTRA(e, saved) \
    (((saved) & ((1u << ((e) & 31)) - 1)) >> (((e) >> FAST_CODE_SHIFT) & FAST_CODE_MASK))
#define FOLLOW(table, e) \
    (table)[((e) >> FAST_VALUE_SHIFT) + ((uint32_t)bitBuf & ((1u << (((e) >> FAST_CODE_SHIFT) & FAST_CODE_MASK)) - 1))]

// The fast loop.  Entry: windowPos below INFLATE_FAST_ROOM, at least
// INFLATE_FAST_INPUT bytes left.  Each round starts with 56 bits or more in
// the buffer and the entry of the next code already looked up (and consumed
// first thing, whatever it is), and takes up to three first-level literals
// (at most 11 bits each, so the next lookup still has its bits), or up to
// two literals and a longer literal or a length/distance pair; a pair
// refills after the length when the distance with its extra bits (at most 28)
// and the next lookup could lack bits.  Every round ends with a refill.
// Returns INFLATE_OK at the end-of-block code, INFLATE_BAD_DATA at an invalid
// code, INFLATE_CONTINUE when either margin ran out.
static ALWAYS_INLINE int FastCodesBody(InflateStream *s, const InflateTables *t)
{
    LOADBITS_AS(uint64_t, s);
    const uint32_t *const litTable = t->fastLit;
    const uint32_t *const distTable = t->fastDist;
    const uint32_t litMask = (1u << INFLATE_FAST_LIT_BITS) - 1;
    const uint32_t distMask = (1u << INFLATE_FAST_DIST_BITS) - 1;
    uint8_t *const window = WindowStart(s);
    uint8_t *out = window + s->windowPos;
    uint8_t *const outLimit = window + INFLATE_FAST_ROOM;
    const uint8_t *const inLimit = end - INFLATE_FAST_INPUT;
    int result = INFLATE_CONTINUE;

    REFILL();
    uint32_t e = litTable[bitBuf & litMask];
    do {
        // Rounds that surely fit both margins, so that a round checks one
        // count: each takes at most two refills' input and writes at most
        // INFLATE_FAST_OUTPUT bytes.
        size_t inRounds = (size_t)(inLimit - in) / INFLATE_ROUND_INPUT;
        size_t outRounds = (size_t)(outLimit - 1 - out) / INFLATE_FAST_OUTPUT;
        size_t rounds = 1 + (inRounds < outRounds ? inRounds : outRounds);
        do {
            uint32_t saved = (uint32_t)bitBuf;
            CONSUME(e);
            if (e & FAST_LITERAL) {
                // Each literal's store waits for nothing: the next entry is
                // looked up first.
                uint32_t lit = e >> FAST_VALUE_SHIFT;
                e = litTable[bitBuf & litMask];
                saved = (uint32_t)bitBuf;
                CONSUME(e);
                *out++ = (uint8_t)lit;
                if (e & FAST_LITERAL) {
                    lit = e >> FAST_VALUE_SHIFT;
                    e = litTable[bitBuf & litMask];
                    saved = (uint32_t)bitBuf;
                    CONSUME(e);
                    *out++ = (uint8_t)lit;
                    if (e & FAST_LITERAL) {
                        lit = e >> FAST_VALUE_SHIFT;
                        e = litTable[bitBuf & litMask];
                        REFILL();
                        *out++ = (uint8_t)lit;
                        continue;
                    }
                }
            }
            if (e & FAST_EXCEPTIONAL) {
                if (e & FAST_LINK) {
                    e = FOLLOW(litTable, e);
                    saved = (uint32_t)bitBuf;
                    CONSUME(e);
                    if (e & FAST_LITERAL) {
                        *out++ = (uint8_t)(e >> FAST_VALUE_SHIFT);
                        e = litTable[bitBuf & litMask];
                        REFILL();
                        continue;
                    }
                }
                if (e & FAST_EXCEPTIONAL) {
                    result = e & FAST_END_OF_BLOCK ? INFLATE_OK : INFLATE_BAD_DATA;
                    goto done;
                }
            }

            uint32_t len = (e >> FAST_VALUE_SHIFT) + EXTRA(e, saved);
            if (FASTBITS() < INFLATE_PAIR_TAIL_BITS)
                REFILL();
            e = distTable[bitBuf & distMask];
            if (e & FAST_EXCEPTIONAL) {
                if (e & FAST_LINK) {
                    CONSUME(e);
                    e = FOLLOW(distTable, e);
                }
                if (e & FAST_EXCEPTIONAL) {
                    result = INFLATE_BAD_DATA;
                    goto done;
                }
            }
            saved = (uint32_t)bitBuf;
            CONSUME(e);
            uint32_t dist = (e >> FAST_VALUE_SHIFT) + EXTRA(e, saved);
            e = litTable[bitBuf & litMask];
            REFILL();

            CopyMatch(out, len, dist);
            out += len;
        } while (--rounds);
    } while (in <= inLimit && out < outLimit);
done:
    GIVEBACK();
    STOREBITS(s);
    s->windowPos = (uint32_t)(out - window);
    return result;
}

static int FastCodes(InflateStream *s, const InflateTables *t)
{
    return FastCodesBody(s, t);
}

// The same loop built for BMI2 where the processor has it (on x86-64 only,
// which the 32-bit stub's size need not carry): its shifts take their count
// from any register and its masks are one instruction (shrx, shlx, bzhi), a
// tenth fewer instructions a byte.
#if defined(__x86_64__)
__attribute__((target("bmi,bmi2"))) static int FastCodesBmi2(InflateStream *s, const InflateTables *t)
{
    return FastCodesBody(s, t);
}

uint32_t InflateBestFastLoop(void)
{
    unsigned a, b, c, d;
    if (__get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_BMI) && (b & bit_BMI2))
        return INFLATE_FAST_BMI2;
    return INFLATE_FAST_PLAIN;
}
#else
uint32_t InflateBestFastLoop(void)
{
    return INFLATE_FAST_PLAIN;
}
#endif

// A literal at the window's end: flushes the window when it fills.
static inline int PutLiteral(InflateStream *s, uint32_t value)
{
    WindowStart(s)[s->windowPos++] = (uint8_t)value;
    if (s->windowPos == WINDOW_SIZE) {
        int r = FlushFullWindow(s);
        if (r)
            return r;
    }
    return INFLATE_CONTINUE;
}

// A copy at the window's end: whole words up to the window's end, the flush,
// then the rest in the next window.  A source before the current window's
// start reads the previous one, which lies right before it also after the
// flush has moved on; the words written past the window's end land in the
// next slot or the overrun, where nothing is read before it is rewritten.
static int CopyToWindow(InflateStream *s, uint32_t len, uint32_t dist)
{
    for (;;) {
        uint32_t pos = s->windowPos;
        uint32_t n = WINDOW_SIZE - pos;
        if (n > len)
            n = len;
        CopyMatch(WindowStart(s) + pos, n, dist);
        s->windowPos = pos + n;
        len -= n;
        if (s->windowPos < WINDOW_SIZE)
            return INFLATE_CONTINUE;
        int r = FlushFullWindow(s);
        if (r)
            return r;
        if (!len)
            return INFLATE_CONTINUE;
    }
}

// The window's end while input is plentiful: the fast loop's tables and
// refill, one code per round, every literal and copy checked against the
// window's end.  Also where the input is too short for the fast loop's
// first refill.  Runs at least one code, then until the fast loop can take
// over again or the input margin runs out; results as FastCodes.
static int EdgeCodes(InflateStream *s, const InflateTables *t)
{
    LOADBITS_AS(uint64_t, s);
    const uint32_t *const litTable = t->fastLit;
    const uint32_t *const distTable = t->fastDist;
    const uint32_t litMask = (1u << INFLATE_FAST_LIT_BITS) - 1;
    const uint32_t distMask = (1u << INFLATE_FAST_DIST_BITS) - 1;
    const uint8_t *const inLimit = end - INFLATE_FAST_INPUT;
    int result = INFLATE_CONTINUE;
    while (in <= inLimit) {
        REFILL();
        uint32_t e = litTable[bitBuf & litMask];
        if (e & FAST_LINK) {
            CONSUME(e);
            e = FOLLOW(litTable, e);
        }
        if (e & FAST_LITERAL) {
            CONSUME(e);
            result = PutLiteral(s, e >> FAST_VALUE_SHIFT);
            if (result != INFLATE_CONTINUE)
                break;
            if (s->windowPos < INFLATE_FAST_ROOM && end - in >= INFLATE_FAST_ENTRY)
                break;
            continue;
        }
        if (e & FAST_EXCEPTIONAL) {
            if (e & FAST_END_OF_BLOCK) {
                CONSUME(e);
                result = INFLATE_OK;
            } else {
                result = INFLATE_BAD_DATA;
            }
            break;
        }
        uint32_t saved = (uint32_t)bitBuf;
        CONSUME(e);
        uint32_t len = (e >> FAST_VALUE_SHIFT) + EXTRA(e, saved);
        e = distTable[bitBuf & distMask];
        if (e & FAST_LINK) {
            CONSUME(e);
            e = FOLLOW(distTable, e);
        }
        if (e & FAST_EXCEPTIONAL) {
            result = INFLATE_BAD_DATA;
            break;
        }
        saved = (uint32_t)bitBuf;
        CONSUME(e);
        result = CopyToWindow(s, len, (e >> FAST_VALUE_SHIFT) + EXTRA(e, saved));
        if (result != INFLATE_CONTINUE)
            break;
        if (s->windowPos < INFLATE_FAST_ROOM && end - in >= INFLATE_FAST_ENTRY)
            break;
    }
    GIVEBACK();
    STOREBITS(s);
    return result;
}

// LOOKUPCODE(table, rootBits, e): the careful table entry of the next code,
// sub-tables followed and the code's bits consumed, each lookup first
// ensuring its table's full index width; returns INFLATE_BAD_DATA at a bit
// pattern without a code.
#define LOOKUPCODE(table, rootBits, e)                      \
    do {                                                    \
        NEEDBITS(rootBits);                                 \
        (e) = (table)[BITS(rootBits)];                      \
        while ((e).op > HUFF_LITERAL) {                     \
            if ((e).op == HUFF_INVALID)                     \
                return INFLATE_BAD_DATA;                    \
            DROPBITS((e).bits);                             \
            uint32_t linkBits_ = (e).op - HUFF_LINK_BASE;   \
            NEEDBITS(linkBits_);                            \
            (e) = HuffmanSubTable(table, e)[BITS(linkBits_)]; \
        }                                                   \
        DROPBITS((e).bits);                                 \
    } while (0)

// The end of the input: codes the way the format is read bit by bit, every
// lookup first ensuring its table's full index width, so a short stream
// fails exactly where the careful tables' shapes say.  Runs to the end of
// the block, or until the input hook has brought a piece long enough for the
// fast loops (INFLATE_CONTINUE).  INFLATE_OK at the end-of-block code, or the
// result that ends the block.
static int CarefulCodes(InflateStream *s, const InflateTables *t)
{
    const HuffmanEntry *const litTable = t->lit;
    const HuffmanEntry *const distTable = t->dist;
    const uint32_t litBits = t->litBits, distBits = t->distBits;
    LOADBITS(s);
    for (;;) {
        // A new piece long enough for the fast loops: back to them once no
        // whole byte is left in the buffer, so what they give back when they
        // stop is always their own, from this piece.
        if (end - in >= INFLATE_FAST_INPUT && bitCnt < 8) {
            STOREBITS(s);
            return INFLATE_CONTINUE;
        }
        HuffmanEntry e;
        LOOKUPCODE(litTable, litBits, e);

        int r;
        if (e.op == HUFF_LITERAL) {
            r = PutLiteral(s, e.value);
        } else if (e.op == HUFF_END_OF_BLOCK) {
            STOREBITS(s);
            return INFLATE_OK;
        } else {
            NEEDBITS(e.op);
            uint32_t len = e.value + BITS(e.op);
            DROPBITS(e.op);
            LOOKUPCODE(distTable, distBits, e);
            NEEDBITS(e.op);
            uint32_t dist = e.value + BITS(e.op);
            DROPBITS(e.op);
            r = CopyToWindow(s, len, dist);
        }
        if (r != INFLATE_CONTINUE)
            return r;
    }
}

int InflateCodes(InflateStream *s, InflateTables *t)
{
    for (;;) {
        if (s->inputEnd - s->inputPtr < INFLATE_FAST_INPUT) {
            if (!t->lit && t->lengths) {
                int r = BuildCarefulTables(t);
                if (r)
                    return r;
            }
            int r = CarefulCodes(s, t);
            if (r != INFLATE_CONTINUE)
                return r;
            continue;
        }
        // Each call decodes at least one code, so the loop cannot stall: the
        // fast loop's first refill leaves it its margin.
        bool fast = s->windowPos < INFLATE_FAST_ROOM && s->inputEnd - s->inputPtr >= INFLATE_FAST_ENTRY;
        int r;
        if (!fast)
            r = EdgeCodes(s, t);
#if defined(__x86_64__)
        else if (s->work->fastLoop == INFLATE_FAST_BMI2)
            r = FastCodesBmi2(s, t);
#endif
        else
            r = FastCodes(s, t);
        if (r != INFLATE_CONTINUE)
            return r;
    }
}

// Speed-ups that turned out slower or no faster:
//   8-byte words instead of 16-byte ones for copies of distance 16 and up;
//   building everything for BMI2 (shrx, bzhi), timed (counted, the fast
//   loop alone takes a tenth fewer instructions, hence its second build);
//   first levels of 10/8, 10/9, 11/8, 11/10 or 12/9 bits instead of 11/9;
//   the distance table at a fixed offset from the literal/length one, to
//   free a register (no change: the compiler spills another value);
//   copying 16 bytes a round in CopyBytes (x86-64: 0.03 more a byte), or
//   16-byte words on a plain i686, where four registers for one word
//   spill (the window move cost 0.1 more a byte there).
