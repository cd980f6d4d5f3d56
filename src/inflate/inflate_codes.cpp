// Decoding literal/length and distance codes: where nearly all the time goes.
//
// Two loops share the work.  The fast loop runs only while at least
// INFLATE_FAST_INPUT bytes of input and more than a longest copy of window
// room remain: then one 8-byte load tops the 64-bit bit buffer up to 56 bits
// or more, enough for a whole literal/length + distance pair with all their
// extra bits, so the loop never checks for the end of the input and never
// needs a window flush.  No load reaches past inputEnd.  Near either end the
// careful loop takes over, one code at a time with the byte-at-a-time bit
// reader, and it alone decides where short input fails and where the window
// is flushed.  As both loops see the same stream bits, whether the buffer was
// topped up early changes no result.
//
// Copies never write past their last byte: the window is circular, and a byte
// beyond the copy may still be needed as the output of 32768 bytes ago.
#include "inflate/inflate_internal.h"

enum {
    INFLATE_FAST_INPUT = 16,        // two refills of at most 7 bytes, each loading 8
    INFLATE_FAST_OUTPUT = 2 + INFLATE_MAX_LENGTH,           // most one round writes
    INFLATE_FAST_ROOM = WINDOW_SIZE - INFLATE_FAST_OUTPUT,  // the fast loop runs below this fill
    INFLATE_REFILL_BITS = 56,       // bits a refill guarantees
    INFLATE_PAIR_BITS = 48          // longest length code + extra + distance code + extra
};

// Little-endian loads and stores of any alignment.
static inline uint64_t Load64(const uint8_t *p)
{
    uint64_t v;
    __builtin_memcpy(&v, p, 8);
    return v;
}

static inline void Copy16(uint8_t *d, const uint8_t *s)
{
    uint8_t v[16];
    __builtin_memcpy(v, s, 16);
    __builtin_memcpy(d, v, 16);
}

static inline void Copy8(uint8_t *d, const uint8_t *s)
{
    uint64_t v;
    __builtin_memcpy(&v, s, 8);
    __builtin_memcpy(d, &v, 8);
}

static inline void Copy4(uint8_t *d, const uint8_t *s)
{
    uint32_t v;
    __builtin_memcpy(&v, s, 4);
    __builtin_memcpy(d, &v, 4);
}

// Copies len (3 .. 258) bytes forward, exactly, in words of `word` bytes,
// when every byte read was final before the copy began or was written at
// least `word` bytes earlier by it: the regions are disjoint, or d - s is at
// least `word`.  The last word ends at the copy's end and rewrites up to
// word - 1 bytes with the values they already have.
static inline void CopyWords16(uint8_t *d, const uint8_t *s, uint32_t len)
{
    uint8_t *last = d + len - 16;
    while (d < last) {
        Copy16(d, s);
        d += 16;
        s += 16;
    }
    Copy16(last, s - (d - last));
}

static inline void CopyWords8(uint8_t *d, const uint8_t *s, uint32_t len)
{
    uint8_t *last = d + len - 8;
    while (d < last) {
        Copy8(d, s);
        d += 8;
        s += 8;
    }
    Copy8(last, s - (d - last));
}

static inline void CopyShort(uint8_t *d, const uint8_t *s, uint32_t len)
{
    if (len >= 4) {
        Copy4(d, s);
        Copy4(d + len - 4, s + len - 4);
    } else {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    }
}

// A copy inside the window that neither wraps nor reaches the window's end:
// source d - dist, or (dist 0) a source at least 16 bytes behind the output
// or clear of it.
static inline void CopyMatch(uint8_t *d, const uint8_t *s, uint32_t len, uint32_t dist)
{
    if (dist == 0 || dist >= 16) {
        if (len >= 16)
            CopyWords16(d, s, len);
        else if (len >= 8)
            CopyWords8(d, s, len);
        else
            CopyShort(d, s, len);
    } else if (dist >= 8) {
        if (len >= 8)
            CopyWords8(d, s, len);
        else
            CopyShort(d, s, len);
    } else if (dist == 1) {
        uint64_t v = d[-1] * 0x0101010101010101ull;
        if (len >= 8) {
            uint8_t *last = d + len - 8;
            for (; d < last; d += 8)
                __builtin_memcpy(d, &v, 8);
            __builtin_memcpy(last, &v, 8);
        } else {
            for (uint32_t i = 0; i < len; i++)
                d[i] = (uint8_t)v;
        }
    } else {
        // A short period: write its first repeats byte by byte until the
        // output runs a whole number of periods (at least 8 bytes) ahead of
        // a source, then copy words from that far back.
        uint32_t far = dist * ((8 + dist - 1) / dist);
        uint32_t head = len < far ? len : far;
        for (uint32_t i = 0; i < head; i++)
            d[i] = s[i];
        if (len > head) {
            if (len - head >= 8)
                CopyWords8(d + head, d + head - far, len - head);
            else
                for (uint32_t i = head; i < len; i++)
                    d[i] = d[i - far];
        }
    }
}

// Byte by byte through the circular window: the careful loop's copies, and
// fast-loop copies whose source wraps around the window's end.
static inline void CopyCircular(uint8_t *window, uint32_t pos, uint32_t dist, uint32_t len)
{
    uint32_t src = pos - dist;
    for (uint32_t i = 0; i < len; i++)
        window[pos + i] = window[(src + i) & INFLATE_DIST_LIMIT];
}

// The fast loop's bit reader, on top of the careful one's locals.
// REFILL: tops bitBuf up to 56 .. 63 bits, taking whole bytes only; needs 8
//   readable bytes at `in`.
// CONSUME(e): drops the bits of a fast-table entry.
// EXTRA(e, saved): a length's or distance's value: its base plus the extra
//   bits that followed its code in `saved`, the buffer before CONSUME(e).
#define REFILL()                                 \
    do {                                         \
        bitBuf |= Load64(in) << bitCnt;          \
        in += (63 - bitCnt) >> 3;                \
        bitCnt |= INFLATE_REFILL_BITS;           \
    } while (0)
#define CONSUME(e) DROPBITS((e) & 0xFF)
#define EXTRA(e, saved)                                                     \
    (((e) >> FAST_VALUE_SHIFT) +                                            \
     (((uint32_t)(saved) & ((1u << ((e) & 0xFF)) - 1)) >> (((e) >> FAST_CODE_SHIFT) & FAST_CODE_MASK)))
// The sub-table entry a link leads to.
#define FOLLOW(table, e) \
    (table)[((e) >> FAST_VALUE_SHIFT) + ((uint32_t)bitBuf & ((1u << (((e) >> FAST_CODE_SHIFT) & FAST_CODE_MASK)) - 1))]

// The fast loop.  Entry: windowPos below INFLATE_FAST_ROOM, at least
// INFLATE_FAST_INPUT bytes left.  One round takes up to three literals, or
// up to two literals and a length/distance pair, from one refill (a code is
// at most 15 bits, so three fit in 56), refilling once more before the
// length's extra bits when fewer than INFLATE_PAIR_BITS bits are left.
// Returns INFLATE_OK at the end-of-block code, INFLATE_BAD_DATA at an invalid
// code, INFLATE_CONTINUE when either margin ran out.
static int FastCodes(InflateStream *s, const InflateTables *t)
{
    LOADBITS(s);
    const uint32_t *const litTable = t->fastLit;
    const uint32_t *const distTable = t->fastDist;
    const uint32_t litMask = (1u << t->fastLitBits) - 1;
    const uint32_t distMask = (1u << t->fastDistBits) - 1;
    uint8_t *const window = s->window;
    uint32_t pos = s->windowPos;
    int result = INFLATE_CONTINUE;

    while (end - in >= INFLATE_FAST_INPUT && pos < INFLATE_FAST_ROOM) {
        REFILL();
        uint32_t e = litTable[bitBuf & litMask];
        if (e & FAST_LITERAL) {
            CONSUME(e);
            window[pos++] = (uint8_t)(e >> FAST_VALUE_SHIFT);
            e = litTable[bitBuf & litMask];
            if (e & FAST_LITERAL) {
                CONSUME(e);
                window[pos++] = (uint8_t)(e >> FAST_VALUE_SHIFT);
                e = litTable[bitBuf & litMask];
                if (e & FAST_LITERAL) {
                    CONSUME(e);
                    window[pos++] = (uint8_t)(e >> FAST_VALUE_SHIFT);
                    continue;
                }
            }
        }
        if (e & FAST_EXCEPTIONAL) {
            if (e & FAST_LINK) {
                CONSUME(e);
                e = FOLLOW(litTable, e);
                if (e & FAST_LITERAL) {
                    CONSUME(e);
                    window[pos++] = (uint8_t)(e >> FAST_VALUE_SHIFT);
                    continue;
                }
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
        }

        if (bitCnt < INFLATE_PAIR_BITS)
            REFILL();
        uint64_t saved = bitBuf;
        CONSUME(e);
        uint32_t len = EXTRA(e, saved);

        e = distTable[bitBuf & distMask];
        if (e & FAST_EXCEPTIONAL) {
            if (e & FAST_LINK) {
                CONSUME(e);
                e = FOLLOW(distTable, e);
            }
            if (e & FAST_EXCEPTIONAL) {
                result = INFLATE_BAD_DATA;
                break;
            }
        }
        saved = bitBuf;
        CONSUME(e);
        uint32_t dist = EXTRA(e, saved);

        // Most copies have a source that neither crosses the window's end nor
        // starts within 16 bytes behind the output nor overlaps it from ahead
        // (all three tests unsigned): one word copy, whether the source lies
        // behind the output or, wrapped, at the window's far end.
        uint32_t src = (pos - dist) & INFLATE_DIST_LIMIT;
        if (src + len <= WINDOW_SIZE && pos - src >= 16 && src - pos >= len)
            CopyMatch(window + pos, window + src, len, 0);
        else if (dist <= pos)
            CopyMatch(window + pos, window + src, len, dist);
        else
            CopyCircular(window, pos, dist, len);
        pos += len;
    }
    STOREBITS(s);
    s->windowPos = pos;
    return result;
}

// One literal, or one length/distance pair with its copy, the way the format
// is read bit by bit: every lookup first ensures its table's full index
// width, and the window is flushed the moment it is full, in the middle of a
// copy if need be.  Returns INFLATE_CONTINUE after a literal or copy,
// INFLATE_OK at the end-of-block code, or the result that ends the block.
static int CarefulCode(InflateStream *s, const InflateTables *t)
{
    const HuffmanEntry *const litTable = t->lit;
    const HuffmanEntry *const distTable = t->dist;
    const uint32_t litBits = t->litBits, distBits = t->distBits;
    LOADBITS(s);
    NEEDBITS(litBits);
    HuffmanEntry e = litTable[BITS(litBits)];
    while (e.op > HUFF_LITERAL) {
        if (e.op == HUFF_INVALID)
            return INFLATE_BAD_DATA;
        DROPBITS(e.bits);
        uint32_t n = e.op - HUFF_LINK_BASE;
        NEEDBITS(n);
        e = HuffmanSubTable(litTable, e)[BITS(n)];
    }
    DROPBITS(e.bits);

    uint8_t *const window = s->window;
    uint32_t pos = s->windowPos;
    if (e.op == HUFF_LITERAL) {
        window[pos++] = (uint8_t)e.value;
        STOREBITS(s);
        if (pos == WINDOW_SIZE) {
            int r = FlushWindow(s, WINDOW_SIZE);
            if (r)
                return r;
            pos = 0;
        }
        s->windowPos = pos;
        return INFLATE_CONTINUE;
    }
    if (e.op == HUFF_END_OF_BLOCK) {
        STOREBITS(s);
        return INFLATE_OK;
    }

    NEEDBITS(e.op);
    uint32_t len = e.value + BITS(e.op);
    DROPBITS(e.op);
    NEEDBITS(distBits);
    e = distTable[BITS(distBits)];
    while (e.op > HUFF_LITERAL) {
        if (e.op == HUFF_INVALID)
            return INFLATE_BAD_DATA;
        DROPBITS(e.bits);
        uint32_t n = e.op - HUFF_LINK_BASE;
        NEEDBITS(n);
        e = HuffmanSubTable(distTable, e)[BITS(n)];
    }
    DROPBITS(e.bits);
    NEEDBITS(e.op);
    uint32_t dist = e.value + BITS(e.op);
    DROPBITS(e.op);
    STOREBITS(s);

    // Up to the window's end, flush, and go on from its start.
    while (len) {
        uint32_t chunk = WINDOW_SIZE - pos;
        if (chunk > len)
            chunk = len;
        CopyCircular(window, pos, dist, chunk);
        pos += chunk;
        len -= chunk;
        if (pos == WINDOW_SIZE) {
            int r = FlushWindow(s, WINDOW_SIZE);
            if (r)
                return r;
            pos = 0;
        }
    }
    s->windowPos = pos;
    return INFLATE_CONTINUE;
}

int InflateCodes(InflateStream *s, const InflateTables *t)
{
    for (;;) {
        int r;
        if (s->inputEnd - s->inputPtr >= INFLATE_FAST_INPUT && s->windowPos < INFLATE_FAST_ROOM)
            r = FastCodes(s, t);
        else
            r = CarefulCode(s, t);
        if (r != INFLATE_CONTINUE)
            return r;
    }
}
