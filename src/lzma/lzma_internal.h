// The LZMA decoder's state, shared by its driver (lzma.cpp) and its symbol
// loop (lzma_symbols.cpp).
#ifndef SFX_LZMA_INTERNAL_H
#define SFX_LZMA_INTERNAL_H

#include <stdint.h>
#include "lzma/lzma.h"

enum {
    LZ_STATES = 12,                   // what the last symbols were: 0..6 after a literal, 7..11 after a match
    LZ_LIT_STATES = 7,                // states below this decode a literal without the matched byte
    LZ_POS_STATES_MAX = 16,           // 1 << pb, pb <= 4
    LZ_LEN_STATES = 4,                // distance slot contexts: length 2, 3, 4, 5 and more
    LZ_DIST_SLOTS = 64,
    LZ_END_POS_MODEL = 14,            // slots from here on take direct bits and the align bits
    LZ_FULL_DISTANCES = 128,          // distances below this are modelled bit by bit
    LZ_ALIGN_BITS = 4,
    LZ_MATCH_MIN = 2,
    LZ_LITERAL_SIZE = 0x300,          // probabilities per literal context
    LZ_PROB_BITS = 11,                // probabilities are 11-bit fractions of one
    LZ_PROB_INIT = 1 << (LZ_PROB_BITS - 1),
    LZ_MOVE_BITS = 5,                 // adaptation speed
    LZ_RANGE_TOP = 1 << 24,           // the range coder takes a byte whenever the range falls below this
    LZ_PROPS_MAX = 9 * 5 * 5,         // lc < 9, lp < 5, pb < 5 in one byte
    LZ_DICT_MIN = 4096,               // the buffer's unit; smaller dictionaries take this much
    LZ_FLUSH_CHUNK = 1 << 17          // output handed on at least this often
};

// The model's state: what the last two symbols were, oldest first (a match,
// a repeated match, a one-byte repeat, a literal).  Literals after a literal
// are all one state; the states below LZ_LIT_STATES end with a literal.
enum {
    LZ_STATE_LIT_LIT = 0,
    LZ_STATE_MATCH_LIT_LIT = 1,
    LZ_STATE_REP_LIT_LIT = 2,
    LZ_STATE_SHORTREP_LIT_LIT = 3,
    LZ_STATE_MATCH_LIT = 4,
    LZ_STATE_REP_LIT = 5,
    LZ_STATE_SHORTREP_LIT = 6,
    LZ_STATE_LIT_MATCH = 7,
    LZ_STATE_LIT_REP = 8,
    LZ_STATE_LIT_SHORTREP = 9,
    LZ_STATE_NONLIT_MATCH = 10,       // a match after any other symbol than a literal
    LZ_STATE_NONLIT_REP = 11          // a repeat of either kind after any other symbol than a literal
};

// A length coder: choice bits, then 3 low bits per position state, 3 middle
// bits per position state, or 8 high bits.
enum {
    LEN_CHOICE = 0,
    LEN_CHOICE2 = 1,
    LEN_LOW = 2,
    LEN_MID = LEN_LOW + (LZ_POS_STATES_MAX << 3),
    LEN_HIGH = LEN_MID + (LZ_POS_STATES_MAX << 3),
    LEN_PROBS = LEN_HIGH + 256
};

// The fixed probabilities, by offset into LzmaWork.probs.
enum {
    PROB_IS_MATCH = 0,                                          // [state][posState]
    PROB_IS_REP = PROB_IS_MATCH + (LZ_STATES << 4),           // [state]
    PROB_IS_REP_G0 = PROB_IS_REP + LZ_STATES,
    PROB_IS_REP_G1 = PROB_IS_REP_G0 + LZ_STATES,
    PROB_IS_REP_G2 = PROB_IS_REP_G1 + LZ_STATES,
    PROB_IS_REP0_LONG = PROB_IS_REP_G2 + LZ_STATES,           // [state][posState]
    PROB_DIST_SLOT = PROB_IS_REP0_LONG + (LZ_STATES << 4),    // [lenState][64], a bit tree each
    // Reverse bit trees of slots 4 .. 13, at (base distance - slot), indices from 1.
    PROB_DIST_SPECIAL = PROB_DIST_SLOT + LZ_LEN_STATES * LZ_DIST_SLOTS,
    PROB_ALIGN = PROB_DIST_SPECIAL + 1 + LZ_FULL_DISTANCES - LZ_END_POS_MODEL,
    PROB_MATCH_LEN = PROB_ALIGN + (1 << LZ_ALIGN_BITS),
    PROB_REP_LEN = PROB_MATCH_LEN + LEN_PROBS,
    PROB_COUNT = PROB_REP_LEN + LEN_PROBS
};

// Input: the symbol loop reads the stream without bounds checks as long as
// it starts each symbol at least LZ_INPUT_MARGIN bytes before the end of
// what it reads (a symbol takes at most 48 bytes: 1 + 1 + 10 length bits +
// 6 slot bits + 26 direct and 4 align bits, each with at most one byte).
// Near the end of a piece the bytes left are copied into `bounce`, followed
// by the next piece's first bytes, or by zeros when the stream has no more;
// reading into those zeros is found after the symbol and is LZ_INPUT_END.
enum {
    LZ_INPUT_MARGIN = 64,
    LZ_BOUNCE_DATA = 2 * LZ_INPUT_MARGIN,
    LZ_BOUNCE_SIZE = LZ_BOUNCE_DATA + LZ_INPUT_MARGIN
};

struct LzmaWork {
    // range decoder
    uint32_t range;                 // current range, >= LZ_RANGE_TOP between symbols
    uint32_t code;                  // the stream's value less the range's base, < range in valid data
    const uint8_t *in;              // next input byte
    const uint8_t *inSafe;          // the loop starts a symbol only below this
    // model state
    uint32_t state;                 // 0 .. LZ_STATES - 1
    uint32_t rep[4];                // the last four distances, less one
    uint32_t pendingLen;            // bytes of the last match still to copy after a flush
    uint32_t lc;                    // literal context bits
    uint32_t lpMask;                // (1 << lp) - 1
    uint32_t pbMask;                // (1 << pb) - 1
    uint32_t literalCount;          // 0x300 << (lc + lp)
    uint16_t *literal;              // literalCount probabilities, in the entry's block
    // dictionary: a circular buffer whose size is a multiple of 4 KiB, so
    // that buffer positions and stream positions agree in their low bits
    uint8_t *dict;                  // dict[-1] holds the byte before position 0 (0 at an entry's start)
    uint32_t dictSize;              // buffer bytes
    uint32_t pos;                   // next byte to write
    uint32_t limit;                 // the loop writes below this only
    uint32_t full;                  // 1 once the buffer has wrapped: all of it is history
    uint32_t marker;                // 1 when the loop met the end marker
    // input bounce buffer (see above)
    uint32_t bounceFill;            // real stream bytes in bounce
    uint32_t fromPiece;             // the last ones of them, copied from the piece at hand
    uint32_t inputEnded;            // 1 when the stream has no bytes past the bounce buffer's
    uint8_t bounce[LZ_BOUNCE_SIZE];
    uint16_t probs[PROB_COUNT];
};

// Decodes symbols while pos < limit and in < inSafe, first finishing a
// pending match.  Returns LZ_OK, with marker set if it met the end marker,
// or LZ_BAD_DATA for a distance before the output's start.
int LzmaDecodeSymbols(LzmaWork *w);

#endif
