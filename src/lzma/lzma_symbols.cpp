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
#define RC_NORMALIZE()                            \
    if (range < LZ_RANGE_TOP) {                 \
        range <<= 8;                              \
        code = (code << 8) | *in++;               \
    }
// Decodes one bit with probability *p, running on0 or on1.
#define RC_BIT(p, on0, on1)                                                 \
    {                                                                       \
        uint32_t prob_ = *(p);                                              \
        RC_NORMALIZE();                                                     \
        uint32_t bound_ = (range >> LZ_PROB_BITS) * prob_;                \
        if (code < bound_) {                                                \
            range = bound_;                                                 \
            *(p) = (uint16_t)(prob_ + (((1 << LZ_PROB_BITS) - prob_) >> LZ_MOVE_BITS)); \
            on0;                                                            \
        } else {                                                            \
            range -= bound_;                                                \
            code -= bound_;                                                 \
            *(p) = (uint16_t)(prob_ - (prob_ >> LZ_MOVE_BITS));           \
            on1;                                                            \
        }                                                                   \
    }
// One bit of a bit tree at probs: symbol grows by the bit from the right.
#define RC_TREE_BIT(probs, symbol) RC_BIT((probs) + (symbol), (symbol) <<= 1, (symbol) = ((symbol) << 1) + 1)
// One bit of a reverse tree: m walks the tree, the bit goes to `value` at `bit`.
#define RC_REVERSE_BIT(probs, m, value, bit) \
    RC_BIT((probs) + (m), (m) <<= 1, ((m) = ((m) << 1) + 1, (value) |= (bit)))

// State after a literal, a match, a repeated match, a one-byte repeat.
static const uint8_t NEXT_AFTER_LITERAL[LZ_STATES] = {0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 4, 5};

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
    int result = LZ_OK;

    if (len) {
        if (pos >= limit)
            goto done;
        goto copy;
    }
    while (pos < limit && in < inSafe) {
        {
            uint32_t posState = pos & pbMask;
            uint16_t *p = probs + PROB_IS_MATCH + (state << 4) + posState;
            uint32_t prob = *p;
            RC_NORMALIZE();
            uint32_t bound = (range >> LZ_PROB_BITS) * prob;
            if (code < bound) {
                // A literal, in the context of the previous byte and the
                // position's low bits.
                range = bound;
                *p = (uint16_t)(prob + (((1 << LZ_PROB_BITS) - prob) >> LZ_MOVE_BITS));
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
                        RC_BIT(lit + offset + matchBit + symbol, (symbol <<= 1, offset &= ~matchBit),
                               (symbol = (symbol << 1) + 1, offset &= matchBit));
                    } while (symbol < 0x100);
                }
                dict[pos++] = (uint8_t)symbol;
                state = NEXT_AFTER_LITERAL[state];
                continue;
            }
            range -= bound;
            code -= bound;
            *p = (uint16_t)(prob - (prob >> LZ_MOVE_BITS));

            uint32_t available = w->full ? dictSize : pos;
            uint16_t *lenProbs;
            p = probs + PROB_IS_REP + state;
            RC_BIT(
                p,
                {
                    // A match: its length, then its distance.
                    state = state < LZ_LIT_STATES ? 7 : 10;
                    lenProbs = probs + PROB_MATCH_LEN;
                    rep3 = rep2;
                    rep2 = rep1;
                    rep1 = rep0;
                },
                {
                    if (available == 0)
                        goto bad;
                    p = probs + PROB_IS_REP_G0 + state;
                    RC_BIT(
                        p,
                        {
                            p = probs + PROB_IS_REP0_LONG + (state << 4) + posState;
                            RC_BIT(
                                p,
                                {
                                    // One byte from rep0.
                                    state = state < LZ_LIT_STATES ? 9 : 11;
                                    uint32_t src = pos - rep0 - 1;
                                    if (src >= dictSize)
                                        src += dictSize;
                                    dict[pos++] = dict[src];
                                    continue;
                                },
                                {});
                        },
                        {
                            uint32_t dist;
                            p = probs + PROB_IS_REP_G1 + state;
                            RC_BIT(p, dist = rep1, {
                                p = probs + PROB_IS_REP_G2 + state;
                                RC_BIT(p, dist = rep2, {
                                    dist = rep3;
                                    rep3 = rep2;
                                });
                                rep2 = rep1;
                            });
                            rep1 = rep0;
                            rep0 = dist;
                        });
                    state = state < LZ_LIT_STATES ? 8 : 11;
                    lenProbs = probs + PROB_REP_LEN;
                });

            // The length: 2 .. 9 in 3 bits, 10 .. 17 in 3 more, 18 .. 273 in 8.
            {
                uint32_t symbol = 1;
                uint32_t limitBits;
                p = lenProbs + LEN_CHOICE;
                RC_BIT(
                    p,
                    {
                        p = lenProbs + LEN_LOW + (posState << 3);
                        limitBits = 8;
                        len = LZ_MATCH_MIN - 8;
                    },
                    {
                        p = lenProbs + LEN_CHOICE2;
                        RC_BIT(
                            p,
                            {
                                p = lenProbs + LEN_MID + (posState << 3);
                                limitBits = 8;
                                len = 8 + LZ_MATCH_MIN - 8;
                            },
                            {
                                p = lenProbs + LEN_HIGH;
                                limitBits = 0x100;
                                len = 16 + LZ_MATCH_MIN - 0x100;
                            });
                    });
                do {
                    RC_TREE_BIT(p, symbol);
                } while (symbol < limitBits);
                len += symbol;
            }

            if (state == 7 || state == 10) {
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
                        uint32_t bit = 1;
                        do {
                            RC_REVERSE_BIT(p, m, dist, bit);
                            bit <<= 1;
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
