// What the decoder's files share: the RFC 1951 tables, the bit-reader
// vocabulary and the window flush.  Not for use outside src/inflate.
#ifndef SFX_INFLATE_INTERNAL_H
#define SFX_INFLATE_INTERNAL_H

#include <stdint.h>
#include "inflate/inflate.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the bit reader loads little-endian words"
#endif

enum {
    INFLATE_LENGTH_SYMBOLS = 31,    // literal/length symbols 257 .. 287
    INFLATE_DIST_SYMBOLS = 32,      // distance symbols 0 .. 31 (30 and 31 never valid)
    INFLATE_CODE_LENGTHS = 19,      // code-length symbols 0 .. 18
    INFLATE_MAX_LENGTH = 258,       // longest back-reference
    INFLATE_DIST_LIMIT = 0x7FFF     // window positions wrap at this mask
};

extern const uint16_t LENGTH_BASE[INFLATE_LENGTH_SYMBOLS];
extern const uint16_t LENGTH_EXTRA[INFLATE_LENGTH_SYMBOLS];
extern const uint16_t DIST_BASE[INFLATE_DIST_SYMBOLS];
extern const uint16_t DIST_EXTRA[INFLATE_DIST_SYMBOLS];

// Result of the code loop's pieces when the block goes on.
enum { INFLATE_CONTINUE = -1 };

// Decodes literal/length and distance codes up to the end-of-block code.
int InflateCodes(InflateStream *s, const HuffmanEntry *litTable, const HuffmanEntry *distTable,
                 uint32_t litBits, uint32_t distBits);

// Copies count bytes between buffers that do not overlap, in 16-byte words.
// The stub has no C runtime memcpy worth calling, and no store here may pass
// dest + count: the window is circular, so a byte past the copy may still be
// needed as the output of 32768 bytes ago.
static inline void CopyBytes(uint8_t *dest, const uint8_t *source, uint32_t count)
{
    while (count >= 16) {
        uint8_t chunk[16];
        __builtin_memcpy(chunk, source, 16);
        __builtin_memcpy(dest, chunk, 16);
        dest += 16;
        source += 16;
        count -= 16;
    }
    while (count--)
        *dest++ = *source++;
}

// Hands the window's first `count` bytes to the caller; INFLATE_OK, or the
// hook's INFLATE_STOPPED / INFLATE_WRITE_FAILED.
static inline int FlushWindow(InflateStream *s, uint32_t count)
{
    return s->flush(s->flushContext, s->window, count);
}

// The careful bit reader.  It works on locals named bitBuf, bitCnt, in and
// end, takes one byte at a time, and never looks at or past `end`, so a
// routine that uses it fails with INFLATE_INPUT_END at exactly the bit where
// the compressed data runs out.
// LOADBITS / STOREBITS: copy the stream's bit reader into locals and back.
#define LOADBITS(s)                 \
    uint64_t bitBuf = (s)->bitBuffer; \
    uint32_t bitCnt = (s)->bitCount;  \
    const uint8_t *in = (s)->inputPtr; \
    const uint8_t *const end = (s)->inputEnd
#define STOREBITS(s)                \
    do {                            \
        (s)->bitBuffer = bitBuf;    \
        (s)->bitCount = bitCnt;     \
        (s)->inputPtr = in;         \
    } while (0)
// NEEDBITS(n): at least n (at most 16) bits in bitBuf, or return INFLATE_INPUT_END.
#define NEEDBITS(n)                                 \
    do {                                            \
        while (bitCnt < (uint32_t)(n)) {            \
            if (in == end)                          \
                return INFLATE_INPUT_END;           \
            bitBuf |= (uint64_t)*in++ << bitCnt;    \
            bitCnt += 8;                            \
        }                                           \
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
