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
    INFLATE_FAST_INPUT = 8,                                 // bytes one refill loads
    INFLATE_FAST_ROOM = WINDOW_SIZE - INFLATE_MAX_LENGTH    // the fast loop runs below this window fill
};

// Little-endian loads and stores of any alignment.
static inline uint64_t Load64(const uint8_t *p)
{
    uint64_t v;
    __builtin_memcpy(&v, p, 8);
    return v;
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

// Copies len (3 .. 258) bytes forward, exactly, when every byte read was
// final before the copy began or was written at least 8 bytes earlier by it:
// the regions are disjoint, or d - s >= 8.
static inline void CopyMatch(uint8_t *d, const uint8_t *s, uint32_t len)
{
    if (len >= 8) {
        uint8_t *last = d + len - 8;
        while (d < last) {
            Copy8(d, s);
            d += 8;
            s += 8;
        }
        // The last word ends at the copy's end; it rewrites up to 7 bytes
        // with the values they already have.
        Copy8(last, s - (d - last));
    } else if (len >= 4) {
        Copy4(d, s);
        Copy4(d + len - 4, s + len - 4);
    } else {
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    }
}

// Fills len bytes with the byte before d (distance 1).
static inline void FillMatch(uint8_t *d, uint32_t len)
{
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
}

// Byte by byte through the circular window: the copy whose source wraps
// around the window's end or starts less than 8 bytes behind the output.
static inline void CopyCircular(uint8_t *window, uint32_t pos, uint32_t dist, uint32_t len)
{
    uint32_t src = pos - dist;
    for (uint32_t i = 0; i < len; i++)
        window[pos + i] = window[(src + i) & INFLATE_DIST_LIMIT];
}

// The fast loop.  Entry: windowPos below INFLATE_FAST_ROOM, at least
// INFLATE_FAST_INPUT bytes left.  Returns INFLATE_OK at the end-of-block
// code, INFLATE_BAD_DATA at an invalid code, INFLATE_CONTINUE when either
// margin ran out.
static int FastCodes(InflateStream *s, const HuffmanEntry *litTable, const HuffmanEntry *distTable,
                     uint32_t litBits, uint32_t distBits)
{
    LOADBITS(s);
    uint8_t *const window = s->window;
    uint32_t pos = s->windowPos;
    const uint64_t litMask = (1u << litBits) - 1;
    const uint64_t distMask = (1u << distBits) - 1;
    int result = INFLATE_CONTINUE;

    while (end - in >= INFLATE_FAST_INPUT && pos < INFLATE_FAST_ROOM) {
        // Top up to 56 .. 63 bits, taking whole bytes only.
        bitBuf |= Load64(in) << bitCnt;
        in += (63 - bitCnt) >> 3;
        bitCnt |= 56;

        HuffmanEntry e = litTable[bitBuf & litMask];
        while (e.op > HUFF_LITERAL) {
            if (e.op == HUFF_INVALID) {
                result = INFLATE_BAD_DATA;
                goto done;
            }
            DROPBITS(e.bits);
            e = HuffmanSubTable(litTable, e)[bitBuf & ((1u << (e.op - HUFF_LINK_BASE)) - 1)];
        }
        DROPBITS(e.bits);
        if (e.op == HUFF_LITERAL) {
            window[pos++] = (uint8_t)e.value;
            continue;
        }
        if (e.op == HUFF_END_OF_BLOCK) {
            result = INFLATE_OK;
            break;
        }
        uint32_t len = e.value + BITS(e.op);
        DROPBITS(e.op);

        e = distTable[bitBuf & distMask];
        while (e.op > HUFF_LITERAL) {
            if (e.op == HUFF_INVALID) {
                result = INFLATE_BAD_DATA;
                goto done;
            }
            DROPBITS(e.bits);
            e = HuffmanSubTable(distTable, e)[bitBuf & ((1u << (e.op - HUFF_LINK_BASE)) - 1)];
        }
        DROPBITS(e.bits);
        uint32_t dist = e.value + BITS(e.op);
        DROPBITS(e.op);

        uint32_t src = (pos - dist) & INFLATE_DIST_LIMIT;
        if (dist <= pos) {
            if (dist >= 8)
                CopyMatch(window + pos, window + src, len);
            else if (dist == 1)
                FillMatch(window + pos, len);
            else
                CopyCircular(window, pos, dist, len);
        } else if (src + len <= WINDOW_SIZE && src >= pos + len) {
            // From the far end of the window, clear of the output.
            CopyMatch(window + pos, window + src, len);
        } else {
            CopyCircular(window, pos, dist, len);
        }
        pos += len;
    }
done:
    STOREBITS(s);
    s->windowPos = pos;
    return result;
}

// One literal, or one length/distance pair with its copy, the way the format
// is read bit by bit: every lookup first ensures its table's full index
// width, and the window is flushed the moment it is full, in the middle of a
// copy if need be.  Returns INFLATE_CONTINUE after a literal or copy,
// INFLATE_OK at the end-of-block code, or the result that ends the block.
static int CarefulCode(InflateStream *s, const HuffmanEntry *litTable, const HuffmanEntry *distTable,
                       uint32_t litBits, uint32_t distBits)
{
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

int InflateCodes(InflateStream *s, const HuffmanEntry *litTable, const HuffmanEntry *distTable,
                 uint32_t litBits, uint32_t distBits)
{
    for (;;) {
        int r;
        if (s->inputEnd - s->inputPtr >= INFLATE_FAST_INPUT && s->windowPos < INFLATE_FAST_ROOM)
            r = FastCodes(s, litTable, distTable, litBits, distBits);
        else
            r = CarefulCode(s, litTable, distTable, litBits, distBits);
        if (r != INFLATE_CONTINUE)
            return r;
    }
}
