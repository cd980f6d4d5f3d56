// The LZMA decoder's hot loop: one symbol (a literal, a match, a repeated
// match) per round, range decoder and model in locals.
//
// Why it is fast: the loop never checks its input (the driver keeps a margin
// behind `inSafe`, lzma_internal.h) nor its output (it writes below `limit`,
// which the driver sets no further than the buffer's end, the next flush and
// the declared size); every bit decode is inline, with the range coder's
// normalisation as one compare; literals, the most common symbol, take a
// loop of their own, and with the matched byte a mask instead of a second
// loop.
#include "lzma/lzma_internal.h"

// The stub's build (-Os) keeps loops as loops; the others unroll the hottest.
#ifdef __OPTIMIZE_SIZE__
#define SIZE_FIRST 1
#else
#define SIZE_FIRST 0
#endif

// The range decoder, in the locals range, code and in.
#define RC_NORMALIZE()                  \
    do {                                \
        if (range < LZ_RANGE_TOP) {     \
            range <<= 8;                \
            code = (code << 8) | *in++; \
        }                               \
    } while (0)
// One bit with probability *p, in the locals probAt, prob and bound:
// RC_BOUND splits the range, the bit is 0 when code < bound, and RC_TAKE_0
// or RC_TAKE_1 keeps that bit's part of the range and adapts *p.
#define RC_BOUND(p)                             \
    do {                                        \
        probAt = (p);                           \
        prob = *probAt;                         \
        RC_NORMALIZE();                         \
        bound = (range >> LZ_PROB_BITS) * prob; \
    } while (0)
#define RC_TAKE_0()                                                                  \
    do {                                                                             \
        range = bound;                                                               \
        *probAt = (uint16_t)(prob + (((1 << LZ_PROB_BITS) - prob) >> LZ_MOVE_BITS)); \
    } while (0)
#define RC_TAKE_1()                                          \
    do {                                                     \
        range -= bound;                                      \
        code -= bound;                                       \
        *probAt = (uint16_t)(prob - (prob >> LZ_MOVE_BITS)); \
    } while (0)
// One bit of a bit tree at probs: symbol grows by the bit from the right.
#define RC_TREE_BIT(probs, symbol)          \
    do {                                    \
        RC_BOUND((probs) + (symbol));       \
        if (code < bound) {                 \
            RC_TAKE_0();                    \
            (symbol) <<= 1;                 \
        } else {                            \
            RC_TAKE_1();                    \
            (symbol) = ((symbol) << 1) + 1; \
        }                                   \
    } while (0)
// One bit of a reverse tree: m walks the tree, the bit goes to `value` at
// `place`.
#define RC_REVERSE_BIT(probs, m, value, place) \
    do {                                       \
        RC_BOUND((probs) + (m));               \
        if (code < bound) {                    \
            RC_TAKE_0();                       \
            (m) <<= 1;                         \
        } else {                               \
            RC_TAKE_1();                       \
            (m) = ((m) << 1) + 1;              \
            (value) |= (place);                \
        }                                      \
    } while (0)

// The state after a literal, by the state before it.
static const uint8_t NEXT_AFTER_LITERAL[LZ_STATES] = {
    LZ_STATE_LIT_LIT,       LZ_STATE_LIT_LIT,       LZ_STATE_LIT_LIT,          LZ_STATE_LIT_LIT,
    LZ_STATE_MATCH_LIT_LIT, LZ_STATE_REP_LIT_LIT,   LZ_STATE_SHORTREP_LIT_LIT, LZ_STATE_MATCH_LIT,
    LZ_STATE_REP_LIT,       LZ_STATE_SHORTREP_LIT,  LZ_STATE_MATCH_LIT,        LZ_STATE_REP_LIT};

int LzmaDecodeSymbols(LzmaWork *w)
{
    uint32_t range = w->range;
    uint32_t code = w->code;
    const uint8_t *in = w->in;
    const uint8_t *const inSafe = w->inSafe;
    uint8_t *const dict = w->dict;
    const uint32_t dictSize = w->dictSize;
    uint32_t pos = w->pos;
    const uint32_t limit = w->limit;
    uint32_t state = w->state;
    uint32_t rep0 = w->rep[0], rep1 = w->rep[1], rep2 = w->rep[2], rep3 = w->rep[3];
    uint16_t *const probs = w->probs;
    const uint32_t pbMask = w->pbMask;
    const uint32_t lpMask = w->lpMask;
    const uint32_t lc = w->lc;
    uint16_t *const literal = w->literal;
    uint32_t len = w->pendingLen;
    uint16_t *probAt;               // the bit at hand (RC_BOUND)
    uint32_t prob, bound;
    int result = LZ_OK;

    if (len) {
        if (pos >= limit)
            goto done;
        goto copy;
    }
    while (pos < limit && in < inSafe) {
        {
            uint32_t posState = pos & pbMask;
            RC_BOUND(probs + PROB_IS_MATCH + (state << 4) + posState);
            if (code < bound) {
                // A literal, in the context of the previous byte and the
                // position's low bits.
                RC_TAKE_0();
                uint32_t prev = dict[(int32_t)pos - 1];
                uint16_t *lit = literal + LZ_LITERAL_SIZE * (((pos & lpMask) << lc) + (prev >> (8 - lc)));
                uint32_t symbol = 1;
                if (state < LZ_LIT_STATES) {
#if SIZE_FIRST
                    do {
                        RC_TREE_BIT(lit, symbol);
                    } while (symbol < 0x100);
#else
                    RC_TREE_BIT(lit, symbol);
                    RC_TREE_BIT(lit, symbol);
                    RC_TREE_BIT(lit, symbol);
                    RC_TREE_BIT(lit, symbol);
                    RC_TREE_BIT(lit, symbol);
                    RC_TREE_BIT(lit, symbol);
                    RC_TREE_BIT(lit, symbol);
                    RC_TREE_BIT(lit, symbol);
#endif
                } else {
                    // The byte at rep0 picks the probabilities while the
                    // bits agree with it; `offset` drops to 0 at the first
                    // bit that differs.
                    uint32_t src = pos - rep0 - 1;
                    if (src >= dictSize)
                        src += dictSize;
                    uint32_t matchByte = dict[src];
                    uint32_t offset = 0x100;
                    do {
                        matchByte <<= 1;
                        uint32_t matchBit = matchByte & offset;
                        RC_BOUND(lit + offset + matchBit + symbol);
                        if (code < bound) {
                            RC_TAKE_0();
                            symbol <<= 1;
                            offset &= ~matchBit;
                        } else {
                            RC_TAKE_1();
                            symbol = (symbol << 1) + 1;
                            offset &= matchBit;
                        }
                    } while (symbol < 0x100);
                }
                dict[pos++] = (uint8_t)symbol;
                state = NEXT_AFTER_LITERAL[state];
                continue;
            }
            RC_TAKE_1();

            uint32_t available = w->full ? dictSize : pos;
            uint16_t *lenProbs;
            RC_BOUND(probs + PROB_IS_REP + state);
            if (code < bound) {
                RC_TAKE_0();
                // A match: its length, then its distance.
                state = state < LZ_LIT_STATES ? LZ_STATE_LIT_MATCH : LZ_STATE_NONLIT_MATCH;
                lenProbs = probs + PROB_MATCH_LEN;
                rep3 = rep2;
                rep2 = rep1;
                rep1 = rep0;
            } else {
                RC_TAKE_1();
                // A repeated match: one of the last four distances, or a
                // single byte from the last.
                if (available == 0)
                    goto bad;
                RC_BOUND(probs + PROB_IS_REP_G0 + state);
                if (code < bound) {
                    RC_TAKE_0();
                    RC_BOUND(probs + PROB_IS_REP0_LONG + (state << 4) + posState);
                    if (code < bound) {
                        RC_TAKE_0();
                        // One byte from rep0.
                        state = state < LZ_LIT_STATES ? LZ_STATE_LIT_SHORTREP : LZ_STATE_NONLIT_REP;
                        uint32_t src = pos - rep0 - 1;
                        if (src >= dictSize)
                            src += dictSize;
                        dict[pos++] = dict[src];
                        continue;
                    }
                    RC_TAKE_1();
                } else {
                    RC_TAKE_1();
                    uint32_t dist;
                    RC_BOUND(probs + PROB_IS_REP_G1 + state);
                    if (code < bound) {
                        RC_TAKE_0();
                        dist = rep1;
                    } else {
                        RC_TAKE_1();
                        RC_BOUND(probs + PROB_IS_REP_G2 + state);
                        if (code < bound) {
                            RC_TAKE_0();
                            dist = rep2;
                        } else {
                            RC_TAKE_1();
                            dist = rep3;
                            rep3 = rep2;
                        }
                        rep2 = rep1;
                    }
                    rep1 = rep0;
                    rep0 = dist;
                }
                state = state < LZ_LIT_STATES ? LZ_STATE_LIT_REP : LZ_STATE_NONLIT_REP;
                lenProbs = probs + PROB_REP_LEN;
            }

            // The length: 2 .. 9 in 3 bits, 10 .. 17 in 3 more, 18 .. 273 in 8.
            uint16_t *p;
            uint32_t limitBits;
            RC_BOUND(lenProbs + LEN_CHOICE);
            if (code < bound) {
                RC_TAKE_0();
                p = lenProbs + LEN_LOW + (posState << 3);
                limitBits = 8;
                len = LZ_MATCH_MIN - 8;
            } else {
                RC_TAKE_1();
                RC_BOUND(lenProbs + LEN_CHOICE2);
                if (code < bound) {
                    RC_TAKE_0();
                    p = lenProbs + LEN_MID + (posState << 3);
                    limitBits = 8;
                    len = 8 + LZ_MATCH_MIN - 8;
                } else {
                    RC_TAKE_1();
                    p = lenProbs + LEN_HIGH;
                    limitBits = 0x100;
                    len = 16 + LZ_MATCH_MIN - 0x100;
                }
            }
            uint32_t symbol = 1;
            do {
                RC_TREE_BIT(p, symbol);
            } while (symbol < limitBits);
            len += symbol;

            if (state == LZ_STATE_LIT_MATCH || state == LZ_STATE_NONLIT_MATCH) {
                // The distance of a new match: a 6-bit slot in the context
                // of the length, then the slot's low bits.
                uint32_t lenState = len < LZ_LEN_STATES + 1 ? len - LZ_MATCH_MIN : LZ_LEN_STATES - 1;
                p = probs + PROB_DIST_SLOT + (lenState << 6);
                uint32_t slot = 1;
                do {
                    RC_TREE_BIT(p, slot);
                } while (slot < LZ_DIST_SLOTS);
                slot -= LZ_DIST_SLOTS;
                uint32_t dist = slot;
                if (slot >= 4) {
                    uint32_t direct = (slot >> 1) - 1;
                    dist = (2 | (slot & 1)) << direct;
                    if (slot < LZ_END_POS_MODEL) {
                        p = probs + PROB_DIST_SPECIAL + dist - slot;
                        uint32_t m = 1;
                        uint32_t place = 1;
                        do {
                            RC_REVERSE_BIT(p, m, dist, place);
                            place <<= 1;
                        } while (--direct);
                    } else {
                        // Direct bits at probability one half, then 4 align
                        // bits from their own reverse tree.
                        direct -= LZ_ALIGN_BITS;
                        uint32_t high = 0;
                        do {
                            RC_NORMALIZE();
                            range >>= 1;
                            code -= range;
                            uint32_t t = 0u - (code >> 31);
                            code += range & t;
                            high = (high << 1) + (t + 1);
                        } while (--direct);
                        dist += high << LZ_ALIGN_BITS;
                        p = probs + PROB_ALIGN;
                        uint32_t m = 1;
                        RC_REVERSE_BIT(p, m, dist, 1);
                        RC_REVERSE_BIT(p, m, dist, 2);
                        RC_REVERSE_BIT(p, m, dist, 4);
                        RC_REVERSE_BIT(p, m, dist, 8);
                        if (dist == 0xFFFFFFFF) {
                            w->marker = 1;
                            break;
                        }
                    }
                }
                rep0 = dist;
                if (dist >= available)
                    goto bad;
            }
        }

    copy:
        // The match, up to the limit; what is left waits for the next call.
        {
            uint32_t src = pos - rep0 - 1;
            if (src >= dictSize)
                src += dictSize;
            uint32_t n = limit - pos;
            if (n > len)
                n = len;
            len -= n;
            if (dictSize - src >= n) {
                uint8_t *d = dict + pos;
                const uint8_t *s = dict + src;
                pos += n;
                // Whole words where each one is read before it is written:
                // the source is 8 bytes or more behind, or ahead (the
                // buffer's older part).  Never past the copy's end: the
                // bytes there may be history still to be used.
                if (rep0 >= 7) {
                    while (n >= 8) {
                        uint64_t word;
                        __builtin_memcpy(&word, s, 8);
                        __builtin_memcpy(d, &word, 8);
                        d += 8;
                        s += 8;
                        n -= 8;
                    }
                    while (n) {
                        *d++ = *s++;
                        n--;
                    }
                } else {
                    do
                        *d++ = *s++;
                    while (--n);
                }
            } else {
                do {
                    dict[pos++] = dict[src++];
                    if (src == dictSize)
                        src = 0;
                } while (--n);
            }
        }
    }
    goto done;
bad:
    result = LZ_BAD_DATA;
done:
    w->range = range;
    w->code = code;
    w->in = in;
    w->pos = pos;
    w->state = state;
    w->rep[0] = rep0;
    w->rep[1] = rep1;
    w->rep[2] = rep2;
    w->rep[3] = rep3;
    w->pendingLen = len;
    return result;
}
