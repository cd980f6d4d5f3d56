// The LZMA decoder: liblzma's encoder and decoder as the control on valid
// data (dictionary sizes, lc/lp/pb, with and without the end marker, input
// in pieces, several entries in one run), and one crafted stream per result
// the decoder can return, made by a small range encoder of the test's own.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "lzma/lzma.h"
#include "lzma/lzma_internal.h"
#include "lzma_model.h"
#include "port/native/port_native.h"

namespace {

typedef std::vector<uint8_t> Bytes;
using lzmamodel::Params;

// ---------------------------------------------------------------------------
// Running the decoder

struct Outcome {
    // Stays -1 only until Run stores what LzmaDecode returned.
    int result = -1;
    Bytes output;
    // The count passed to each flush call, in call order, including the call made to fail; the
    // valid-stream test checks every entry against LZ_FLUSH_CHUNK.
    std::vector<uint32_t> flushes;
};

struct Sink {
    Outcome *out;
    int failAt;         // the flush (1 = first) that returns failResult; 0 = none
    int failResult;
};

// Records the count before checking for failure, so a failing flush still shows in flushes but its
// bytes never reach output; with failAt 3, output holds only the bytes of the first two flushes.
int SinkFlush(void *context, const uint8_t *data, uint32_t count)
{
    Sink *sink = (Sink *)context;
    sink->out->flushes.push_back(count);
    if (sink->failAt && (int)sink->out->flushes.size() == sink->failAt)
        return sink->failResult;
    sink->out->output.insert(sink->out->output.end(), data, data + count);
    return DECODE_OK;
}

// Pieces of `size` bytes, each in its own exact heap block, so that
// AddressSanitizer flags a read past any of them.
struct Pieces {
    // next is the offset of the first byte not yet handed out; size is the piece length; block is
    // the heap copy of the current piece, replaced on each call and freed by Run once decoding
    // ends.
    const Bytes *data;
    size_t next;
    size_t size;
    uint8_t *block;
    int failAt;         // the hook call (1 = first) that returns DECODE_STOPPED
    int calls;
};

// Each call frees the previous piece before copying the next, so any read through a pointer kept
// from an earlier piece becomes a use after free that AddressSanitizer reports. When failAt is
// set, the call count is checked before the end of data, so a planned stop wins even after the
// input has run out.
int NextPiece(void *context, const uint8_t **ptr, const uint8_t **end)
{
    Pieces *p = (Pieces *)context;
    if (p->failAt && ++p->calls == p->failAt)
        return DECODE_STOPPED;
    if (p->next >= p->data->size())
        return DECODE_INPUT_END;
    // The piece is the smaller of what remains and size: 10 bytes in pieces of 4 come as 4, 4 and
    // 2, and the fourth call returns DECODE_INPUT_END.
    size_t n = p->data->size() - p->next < p->size ? p->data->size() - p->next : p->size;
    free(p->block);
    p->block = (uint8_t *)malloc(n);
    memcpy(p->block, p->data->data() + p->next, n);
    p->next += n;
    *ptr = p->block;
    *end = p->block + n;
    return DECODE_OK;
}

// Our decoder over several entries of one run, as in the worker.
struct Ours {
    LzmaStream stream;
    // Zeroing leaves the stream with no block and no hooks, which is the state the first
    // LzmaDecode of a run starts from.
    Ours() { memset(&stream, 0, sizeof stream); }
    ~Ours() { FreeLzmaRun(&stream); }

    // pieceSize 0: the whole input at once.
    Outcome Run(const Bytes &data, uint32_t declared, bool endMarker, size_t pieceSize = 0, int failFlushAt = 0,
                int failResult = 0, int failInputAt = 0)
    {
        Outcome out;
        Sink sink = {&out, failFlushAt, failResult};
        // With no piece size the whole input is one piece; an empty input gets a size of 1 so the
        // piece size is never zero, though its first call ends the input at once.
        Pieces pieces = {&data, 0, pieceSize ? pieceSize : (data.empty() ? 1 : data.size()), NULL, failInputAt, 0};
        // The last run's block was freed at its end, so the input pointers are cleared; the hooks
        // and their contexts are set again because they point at this call's locals.
        stream.inputPtr = NULL;
        stream.inputEnd = NULL;
        stream.hooks.nextInput = NextPiece;
        stream.hooks.inputContext = &pieces;
        stream.hooks.flush = SinkFlush;
        stream.hooks.flushContext = &sink;
        out.result = LzmaDecode(&stream, declared, endMarker);
        // The final piece stays allocated through the whole decode and is freed only here.
        free(pieces.block);
        return out;
    }
};

// ---------------------------------------------------------------------------
// Data to compress

Bytes Random(size_t n, uint32_t seed)
{
    // The same seed always gives the same bytes, so a failing case can be rerun exactly.
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto &x : b)
        x = (uint8_t)rng();
    return b;
}

// Words from a small vocabulary with some numbers: long and short matches,
// repeated distances, literals after matches.
Bytes Text(size_t n, uint32_t seed)
{
    static const char *const words[] = {"the ", "archive ", "entry ", "of ", "decoder ", "window ", "and ",
                                        "stream ", "\n", "range ", "literal ", "match ", "0x", "file "};
    std::mt19937 rng(seed);
    Bytes b;
    while (b.size() < n) {
        // About one pick in seven is a number below 100000; the rest are words from the list.
        if (rng() % 7 == 0) {
            std::string num = std::to_string(rng() % 100000);
            b.insert(b.end(), num.begin(), num.end());
        } else {
            const char *w = words[rng() % (sizeof words / sizeof words[0])];
            b.insert(b.end(), w, w + strlen(w));
        }
    }
    // Trims the last word or number, which may overshoot n.
    b.resize(n);
    return b;
}

// Records of 4 and 8 bytes with slowly changing fields: what lp and pb are for.
Bytes Records(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    Bytes b(n);
    uint32_t v = 0;
    for (size_t i = 0; i < n; i += 4) {
        // Each 4-byte record holds a little-endian counter that rises by 0 to 15 from the last
        // one; the inner test cuts the final record short when n is not a multiple of 4.
        v += rng() % 16;
        for (size_t k = 0; k < 4 && i + k < n; k++)
            b[i + k] = (uint8_t)(v >> (8 * k));
    }
    return b;
}

// Text with far repeats of earlier stretches and random runs between them.
Bytes Mixed(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    // The first third is text from the same seed, giving later copies something repetitive to
    // point back at.
    Bytes b = Text(n / 3, seed);
    while (b.size() < n) {
        // One step in three appends up to 2999 random bytes; the others copy up to 19999 bytes
        // from a random earlier offset.
        if (rng() % 3 == 0) {
            Bytes r = Random(rng() % 3000, rng());
            b.insert(b.end(), r.begin(), r.end());
        } else {
            size_t from = rng() % b.size();
            size_t len = rng() % 20000;
            // from is below the size at the copy's start and the size grows by one with each byte,
            // so the bound always holds and the whole len is copied; a copy that reaches its own
            // start repeats the bytes it has just added.
            for (size_t i = 0; i < len && from + i < b.size(); i++)
                b.push_back(b[from + i]);
        }
    }
    b.resize(n);
    return b;
}

// ---------------------------------------------------------------------------
// Valid streams against liblzma

TEST(Lzma, MatchesLiblzmaOnValidStreams)
{
    struct Case {
        const char *name;
        Bytes data;
        Params params;
    };
    // Builds the parameters of one case; endMarker is set later, since each case runs once without
    // the marker and once with it.
    auto P = [](uint32_t dict, uint32_t lc, uint32_t lp, uint32_t pb, uint32_t preset) {
        Params p;
        p.dictSize = dict;
        p.lc = lc;
        p.lp = lp;
        p.pb = pb;
        p.preset = preset;
        return p;
    };
    std::vector<Case> cases = {
        {"empty", Bytes(), P(1 << 16, 3, 0, 2, 6)},
        {"one byte", Bytes{42}, P(1 << 16, 3, 0, 2, 6)},
        {"zeros", Bytes(300000, 0), P(1 << 16, 3, 0, 2, 6)},
        {"text, 4 KiB dictionary, wraps often", Text(200000, 1), P(4096, 3, 0, 2, 6)},
        {"text, 64 KiB dictionary", Text(500000, 2), P(1 << 16, 3, 0, 2, 9)},
        {"text, dictionary not a multiple of 4 KiB", Text(100000, 3), P(5000, 3, 0, 2, 6)},
        {"random, incompressible", Random(70000, 4), P(1 << 20, 3, 0, 2, 6)},
        {"records, lp 2 pb 2 lc 0", Records(200000, 5), P(1 << 20, 0, 2, 2, 6)},
        {"records, lc 4 lp 0 pb 0", Records(100000, 6), P(1 << 20, 4, 0, 0, 6)},
        {"text, lc 1 lp 3 pb 4", Text(100000, 7), P(1 << 20, 1, 3, 4, 6)},
        {"mixed, 1 MiB dictionary, beyond 128 KiB flushes", Mixed(1500000, 8), P(1 << 20, 3, 0, 2, 6)},
        {"mixed, dictionary far larger than the data", Mixed(50000, 9), P(64 << 20, 3, 0, 2, 6)},
        {"mixed, fast preset", Mixed(400000, 10), P(1 << 18, 3, 0, 2, 1)},
    };
    Ours ours;
    for (const Case &c : cases) {
        // Each case runs with and without the end marker, on the one Ours object, so the cases
        // also run as successive entries of one run.
        for (int marker = 0; marker < 2; marker++) {
            SCOPED_TRACE(std::string(c.name) + (marker ? ", end marker" : ", no end marker"));
            Params p = c.params;
            p.endMarker = marker != 0;
            Bytes packed = lzmamodel::Compress(c.data, p);
            ASSERT_FALSE(packed.empty());
            lzmamodel::Result model = lzmamodel::Decode(packed.data(), packed.size(), (uint32_t)c.data.size(),
                                                        p.endMarker);
            // liblzma must accept the stream first, so a failure below points at our decoder, not
            // at the compressor.
            ASSERT_TRUE(model.ok);
            Outcome out = ours.Run(packed, (uint32_t)c.data.size(), p.endMarker);
            EXPECT_EQ(out.result, LZ_OK);
            EXPECT_TRUE(out.output == c.data);
            for (uint32_t n : out.flushes)
                EXPECT_LE(n, (uint32_t)LZ_FLUSH_CHUNK);
        }
    }
}

TEST(Lzma, InputInPiecesGivesWhatTheWholeGives)
{
    Bytes data = Mixed(200000, 11);
    Params p;
    p.dictSize = 1 << 16;
    for (int marker = 0; marker < 2; marker++) {
        p.endMarker = marker != 0;
        Bytes packed = lzmamodel::Compress(data, p);
        // Sizes around 64 and just past powers of two put piece boundaries at many different
        // points in the range coder's reads; each size gets its own Ours.
        for (size_t piece : {1, 2, 7, 9, 14, 63, 64, 65, 129, 4096, 65537}) {
            SCOPED_TRACE("pieces of " + std::to_string(piece) + (marker ? ", end marker" : ""));
            Ours ours;
            Outcome out = ours.Run(packed, (uint32_t)data.size(), p.endMarker, piece);
            EXPECT_EQ(out.result, LZ_OK);
            EXPECT_TRUE(out.output == data);
        }
    }
}

// The block is kept while large enough and taken again when an entry needs
// more; every entry starts from a fresh model whatever the last one left.
TEST(Lzma, ManyEntriesShareOneRun)
{
    Ours ours;
    std::mt19937 rng(12);
    for (int i = 0; i < 12; i++) {
        Params p;
        // Dictionaries range from 4 KiB to 2 MiB.
        p.dictSize = 4096u << (rng() % 10);
        p.lc = rng() % 5;
        // Taking lp modulo 5 - lc keeps lc + lp at 4 or below.
        p.lp = rng() % (5 - p.lc);
        p.pb = rng() % 5;
        p.endMarker = rng() % 2;
        // Text entries may be empty; Mixed entries hold at least one byte.
        Bytes data = i % 3 == 0 ? Text(rng() % 100000, rng()) : Mixed(rng() % 300000 + 1, rng());
        SCOPED_TRACE("entry " + std::to_string(i));
        Outcome out = ours.Run(lzmamodel::Compress(data, p), (uint32_t)data.size(), p.endMarker);
        EXPECT_EQ(out.result, LZ_OK);
        EXPECT_TRUE(out.output == data);
    }
    // After all twelve entries the run still holds two blocks, and FreeLzmaRun must release both.
    EXPECT_EQ(PortNativeLiveBlocks(), 2);
    FreeLzmaRun(&ours.stream);
    EXPECT_EQ(PortNativeLiveBlocks(), 0);
}

// ---------------------------------------------------------------------------
// Crafted streams

// A range encoder and the model's symbols, enough to write any stream the
// format allows, valid or not.
struct Crafter {
    // low holds 32 bits plus a carry in bit 32; cache is the last byte not yet written and
    // cacheSize counts it together with the run of 0xFF bytes behind it, all of which a later
    // carry may still change.
    uint64_t low = 0;
    uint32_t range = 0xFFFFFFFF;
    uint8_t cache = 0;
    uint64_t cacheSize = 1;
    Bytes out;
    // One adaptive probability per model bit, starting at LZ_PROB_INIT as the decoder's do; the
    // literal table is sized for lc = 3 and lp = 0.
    std::vector<uint16_t> probs = std::vector<uint16_t>(PROB_COUNT, LZ_PROB_INIT);
    std::vector<uint16_t> literal = std::vector<uint16_t>(LZ_LITERAL_SIZE << 3, LZ_PROB_INIT);
    uint32_t state = 0;
    uint32_t rep[4] = {0, 0, 0, 0};
    Bytes history;      // what the stream decodes to, for the matched byte

    // Writes the pending bytes only when the top byte of low is not 0xFF or a carry has come in:
    // the cache plus the carry, then each held 0xFF plus the carry, which wraps to 0 when there is
    // one. Otherwise the byte is held and the run grows. The first byte written is the initial
    // cache of 0, the leading zero a decoder checks for.
    void ShiftLow()
    {
        if ((uint32_t)low < 0xFF000000u || (low >> 32) != 0) {
            uint8_t carry = (uint8_t)(low >> 32);
            uint8_t temp = cache;
            do {
                out.push_back((uint8_t)(temp + carry));
                temp = 0xFF;
            } while (--cacheSize != 0);
            cache = (uint8_t)(low >> 24);
        }
        cacheSize++;
        low = (low & 0x00FFFFFF) << 8;
    }
    void Bit(uint16_t &p, uint32_t bit)
    {
        // bit 0 takes the lower bound part of the range and bit 1 the rest; the probability moves
        // a 32nd of the way toward its end, so 1024 becomes 1056 after a 0 and 992 after a 1.
        uint32_t bound = (range >> LZ_PROB_BITS) * p;
        if (!bit) {
            range = bound;
            p = (uint16_t)(p + ((2048 - p) >> 5));
        } else {
            low += bound;
            range -= bound;
            p = (uint16_t)(p - (p >> 5));
        }
        // Keeps range at least LZ_RANGE_TOP by moving one byte at a time out of low.
        while (range < LZ_RANGE_TOP) {
            range <<= 8;
            ShiftLow();
        }
    }
    // Codes bits from the top down with node 1 as the root and node 2m+b as the child, so 3 bits
    // of 5 (101) use nodes 1, 3 and 6.
    void Tree(uint16_t *p, uint32_t bits, uint32_t value)
    {
        uint32_t m = 1;
        for (uint32_t i = bits; i-- > 0;) {
            uint32_t b = (value >> i) & 1;
            Bit(p[m], b);
            m = (m << 1) | b;
        }
    }
    // The same tree walk from the lowest bit up: 3 bits of 6 (110) are coded as 0, 1, 1 at nodes
    // 1, 2 and 5.
    void Reverse(uint16_t *p, uint32_t bits, uint32_t value)
    {
        uint32_t m = 1;
        for (uint32_t i = 0; i < bits; i++) {
            uint32_t b = (value >> i) & 1;
            Bit(p[m], b);
            m = (m << 1) | b;
        }
    }
    // Bits at a fixed even chance with no model: each halves the range and a 1 adds the upper half
    // to low, top bit first.
    void Direct(uint32_t value, uint32_t bits)
    {
        while (bits--) {
            range >>= 1;
            if ((value >> bits) & 1)
                low += range;
            while (range < LZ_RANGE_TOP) {
                range <<= 8;
                ShiftLow();
            }
        }
    }
    // Position state under pb = 2 is the low two bits of the output position.
    uint32_t PosState() const { return (uint32_t)history.size() & 3; }      // pb = 2
    void Literal(uint8_t byte)
    {
        Bit(probs[PROB_IS_MATCH + (state << 4) + PosState()], 0);
        uint32_t prev = history.empty() ? 0 : history.back();
        // With lc = 3 the context is the top three bits of the previous byte, each selecting one
        // LZ_LITERAL_SIZE table; the first byte uses context 0.
        uint16_t *lit = literal.data() + LZ_LITERAL_SIZE * (prev >> 5);   // lc = 3, lp = 0
        if (state < LZ_LIT_STATES) {
            Tree(lit, 8, byte);
        } else {
            uint32_t matchByte = history[history.size() - rep[0] - 1];
            uint32_t symbol = 1;
            bool same = true;
            for (int i = 7; i >= 0; i--) {
                uint32_t b = (byte >> i) & 1;
                uint32_t mb = (matchByte >> i) & 1;
                if (same) {
                    Bit(lit[((1 + mb) << 8) + symbol], b);
                    same = mb == b;
                } else {
                    Bit(lit[symbol], b);
                }
                symbol = (symbol << 1) | b;
            }
        }
        // State after a literal: 0 to 3 go to 0, 4 to 9 drop by 3, 10 and 11 drop by 6, so the
        // state 7 left by a match becomes 4.
        state = state < 4 ? 0 : state < 10 ? state - 3 : state - 6;
        history.push_back(byte);
    }
    void Length(uint32_t base, uint32_t len)
    {
        uint16_t *p = probs.data() + base;
        // Lengths 2 to 9 use the low tree of the position state, 10 to 17 the mid tree, 18 and up
        // the 8-bit high tree: a length of 12 is coded as choice 1, choice2 0, mid value 2.
        len -= 2;
        if (len < 8) {
            Bit(p[LEN_CHOICE], 0);
            Tree(p + LEN_LOW + (PosState() << 3), 3, len);
        } else if (len < 16) {
            Bit(p[LEN_CHOICE], 1);
            Bit(p[LEN_CHOICE2], 0);
            Tree(p + LEN_MID + (PosState() << 3), 3, len - 8);
        } else {
            Bit(p[LEN_CHOICE], 1);
            Bit(p[LEN_CHOICE2], 1);
            Tree(p + LEN_HIGH, 8, len - 16);
        }
    }
    void Copy(uint32_t len)
    {
        for (uint32_t i = 0; i < len; i++)
            history.push_back(rep[0] < history.size() ? history[history.size() - rep[0] - 1] : 0);
    }
    // `dist` as the stream codes it: the distance less one; 0xFFFFFFFF is the marker.
    void Match(uint32_t dist, uint32_t len)
    {
        Bit(probs[PROB_IS_MATCH + (state << 4) + PosState()], 1);
        Bit(probs[PROB_IS_REP + state], 0);
        Length(PROB_MATCH_LEN, len);
        state = state < 7 ? 7 : 10;
        // The distance slot's tree is chosen by length: lengths 2, 3 and 4 take 0, 1 and 2, and
        // every longer one takes 3.
        uint32_t lenState = len < 6 ? len - 2 : 3;
        uint32_t slot;
        if (dist < 4) {
            slot = dist;
        } else {
            // Distances from 4 up take a slot from the index of their top bit and the bit below
            // it: 7 (111) has its top bit at 2 and a next bit of 1, so slot 5.
            uint32_t top = 31 - __builtin_clz(dist);
            slot = (top << 1) | ((dist >> (top - 1)) & 1);
        }
        Tree(probs.data() + PROB_DIST_SLOT + (lenState << 6), 6, slot);
        if (slot >= 4) {
            // Slot 5 gives 1 extra bit over a base of 6, so 7 codes rest 1 in reverse; slots from
            // LZ_END_POS_MODEL on send all but the low four extra bits as direct bits and those
            // four through the align tree. The marker's 0xFFFFFFFF lands in slot 63 with base
            // 0xC0000000.
            uint32_t direct = (slot >> 1) - 1;
            uint32_t base = (2 | (slot & 1)) << direct;
            uint32_t rest = dist - base;
            if (slot < LZ_END_POS_MODEL) {
                Reverse(probs.data() + PROB_DIST_SPECIAL + base - slot, direct, rest);
            } else {
                Direct(rest >> 4, direct - 4);
                Reverse(probs.data() + PROB_ALIGN, 4, rest & 15);
            }
        }
        // The new distance goes in front of the three kept ones; the marker changes rep too, but
        // nothing is coded after it.
        rep[3] = rep[2];
        rep[2] = rep[1];
        rep[1] = rep[0];
        rep[0] = dist;
        if (dist != 0xFFFFFFFF)
            Copy(len);
    }
    void Marker() { Match(0xFFFFFFFF, 2); }
    void ShortRep()
    {
        Bit(probs[PROB_IS_MATCH + (state << 4) + PosState()], 1);
        Bit(probs[PROB_IS_REP + state], 1);
        Bit(probs[PROB_IS_REP_G0 + state], 0);
        Bit(probs[PROB_IS_REP0_LONG + (state << 4) + PosState()], 0);
        // A short repeat writes the one byte at rep0 and sets state 9 after a literal, or 11
        // otherwise.
        state = state < 7 ? 9 : 11;
        Copy(1);
    }
    // A repeated match with rep[index].
    void Rep(uint32_t index, uint32_t len)
    {
        Bit(probs[PROB_IS_MATCH + (state << 4) + PosState()], 1);
        Bit(probs[PROB_IS_REP + state], 1);
        // Index 0 takes the long rep0 path; indices 1 to 3 are told apart by the G1 and G2 bits,
        // and the chosen distance moves to the front while the ones ahead of it shift back by one.
        if (index == 0) {
            Bit(probs[PROB_IS_REP_G0 + state], 0);
            Bit(probs[PROB_IS_REP0_LONG + (state << 4) + PosState()], 1);
        } else {
            Bit(probs[PROB_IS_REP_G0 + state], 1);
            if (index == 1) {
                Bit(probs[PROB_IS_REP_G1 + state], 0);
            } else {
                Bit(probs[PROB_IS_REP_G1 + state], 1);
                Bit(probs[PROB_IS_REP_G2 + state], index - 2);
            }
            uint32_t d = rep[index];
            for (uint32_t i = index; i > 0; i--)
                rep[i] = rep[i - 1];
            rep[0] = d;
        }
        Length(PROB_REP_LEN, len);
        state = state < 7 ? 8 : 11;
        Copy(len);
    }
    // Header (lc 3, lp 0, pb 2) and the flushed stream.
    Bytes Finish(uint32_t dictSize = 1 << 16)
    {
        // Five shifts write the pending cache and all four bytes of low, so the decoder can read
        // to the last coded bit.
        for (int i = 0; i < 5; i++)
            ShiftLow();
        Params p;
        p.dictSize = dictSize;
        Bytes data = lzmamodel::Header(p);
        data.insert(data.end(), out.begin(), out.end());
        return data;
    }
};

// Literals "abcabc" by a match, a repeat of each kind and a short repeat:
// every symbol the format has.
Crafter EverySymbol()
{
    Crafter c;
    for (const char *s = "abcdefgh"; *s; s++)
        c.Literal((uint8_t)*s);
    // A coded distance of 2 is 3 back, so after "abcdefgh" the five bytes are "fghfg", the match
    // overlapping bytes it has just written.
    c.Match(2, 5);          // "fghfg"
    c.Literal('x');         // after a match: with the matched byte
    c.Match(7, 3);
    c.Match(0, 2);
    c.Rep(1, 4);
    c.Rep(2, 3);
    c.Rep(3, 2);
    c.Rep(0, 9);
    c.ShortRep();
    c.Literal('y');
    return c;
}

TEST(Lzma, CraftedStreamsOfEverySymbolMatchLiblzma)
{
    for (int marker = 0; marker < 2; marker++) {
        Crafter c = EverySymbol();
        if (marker)
            c.Marker();
        // history is copied before Finish, and Marker adds nothing to it, so the declared size is
        // the same in both runs.
        Bytes history = c.history;
        Bytes data = c.Finish();
        lzmamodel::Result model = lzmamodel::Decode(data.data(), data.size(), (uint32_t)history.size(), marker);
        ASSERT_TRUE(model.ok);
        ASSERT_TRUE(model.output == history);
        Ours ours;
        Outcome out = ours.Run(data, (uint32_t)history.size(), marker);
        EXPECT_EQ(out.result, LZ_OK);
        EXPECT_TRUE(out.output == history);
    }
}

TEST(Lzma, EachResultFromACraftedStream)
{
    struct Case {
        const char *name;
        Bytes data;
        uint32_t declared;
        bool endMarker;
        int result;
        bool liblzmaAgrees;     // liblzma fails too (for data it can judge)
    };
    // Takes a capture-free lambda as a plain function pointer and returns the finished stream with
    // the given dictionary size.
    auto crafted = [](void (*make)(Crafter &), uint32_t dictSize = 1 << 16) {
        Crafter c;
        make(c);
        return c.Finish(dictSize);
    };
    Bytes good = EverySymbol().Finish();
    // A second EverySymbol run is built only for its history size, since Finish has already been
    // used on the first.
    uint32_t goodSize = (uint32_t)EverySymbol().history.size();
    Crafter withMarker = EverySymbol();
    withMarker.Marker();
    Bytes marked = withMarker.Finish();

    Bytes badPropsSize = good;
    // Each damaged copy changes one header byte or one stream byte: byte 2 is the properties size,
    // byte 4 the lc/lp/pb byte, byte 9 the range coder's first byte.
    badPropsSize[2] = 4;
    Bytes badProps = good;
    badProps[4] = 225;
    Bytes badFirst = good;
    badFirst[9] = 1;
    Bytes cut = good;
    cut.resize(cut.size() - 1);
    Bytes lastChanged = good;
    lastChanged.back() ^= 1;

    std::vector<Case> cases = {
        {"a header cut short", Bytes(good.begin(), good.begin() + 7), goodSize, false, LZ_INPUT_END, true},
        {"the range coder's start cut short", Bytes(good.begin(), good.begin() + 12), goodSize, false,
         LZ_INPUT_END, true},
        {"properties size other than 5", badPropsSize, goodSize, false, LZ_BAD_HEADER, true},
        {"lc/lp/pb byte past 224", badProps, goodSize, false, LZ_BAD_HEADER, true},
        {"first byte of the range coder not 0", badFirst, goodSize, false, LZ_BAD_DATA, true},
        {"the stream's last byte missing", cut, goodSize, false, LZ_INPUT_END, true},
        {"the stream's last byte changed", lastChanged, goodSize, false, LZ_BAD_DATA, true},
        {"the end marker before the declared size", marked, goodSize + 1, true, LZ_TOO_SHORT, true},
        {"no end marker where one is declared", good, goodSize, true, LZ_INPUT_END, true},
        {"a match that runs past the declared size", good, goodSize - 3, false, LZ_TOO_LONG, true},
        {"a symbol after the declared size instead of the marker", marked, goodSize - 1, true, LZ_TOO_LONG,
         true},
        {"a match to before the output's start",
         crafted([](Crafter &c) {
             // A distance of 2 back from an output of one byte reaches before the start.
             c.Literal('a');
             c.Match(1, 2);
         }),
         3, false, LZ_BAD_DATA, true},
        {"a repeat before any output",
         crafted([](Crafter &c) { c.Rep(0, 2); }), 2, false, LZ_BAD_DATA, true},
        {"a short repeat before any output",
         crafted([](Crafter &c) { c.ShortRep(); }), 1, false, LZ_BAD_DATA, true},
        {"a distance past the 4 KiB dictionary once the buffer is full",
         crafted(
             [](Crafter &c) {
                 // 5000 literals fill a 4096-byte dictionary, then a coded 4096 asks for 4097
                 // bytes back, one more than it holds.
                 for (int i = 0; i < 5000; i++)
                     c.Literal((uint8_t)i);
                 c.Match(4096, 2);
             },
             4096),
         5002, false, LZ_BAD_DATA, true},
        {"a dictionary past the cap for a large entry",
         crafted([](Crafter &c) { c.Literal('a'); }, 0x80000000u), 0x7FFFFFFF, false, LZ_DICTIONARY_TOO_LARGE,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ours ours;
        Outcome out = ours.Run(c.data, c.declared, c.endMarker);
        EXPECT_EQ(out.result, c.result);
        if (c.liblzmaAgrees)
            EXPECT_FALSE(lzmamodel::Decode(c.data.data(), c.data.size(), c.declared, c.endMarker).ok);
        // In pieces of one byte: the same result.
        Ours bytewise;
        // Feeding the stream one byte at a time must not change the result: where the input is
        // split never decides how a stream fails.
        EXPECT_EQ(bytewise.Run(c.data, c.declared, c.endMarker, 1).result, c.result);
    }
}

// A 4 GiB dictionary for a small entry costs what the entry does.
TEST(Lzma, TheDictionaryIsNoLargerThanTheEntry)
{
    Bytes data = Text(10000, 13);
    Params p;
    p.dictSize = 1 << 20;
    Bytes packed = lzmamodel::Compress(data, p);
    // Bytes 5 to 8 carry the dictionary size; all 0xFF claims about 4 GiB for a 10000-byte entry,
    // and the result must still be right.
    packed[5] = packed[6] = packed[7] = packed[8] = 0xFF;
    Ours ours;
    Outcome out = ours.Run(packed, (uint32_t)data.size(), false);
    EXPECT_EQ(out.result, LZ_OK);
    EXPECT_TRUE(out.output == data);
    // The bound follows the entry's size and the literal tables, not the header's dictionary size.
    EXPECT_LE(ours.stream.blockSize, 12288u + (LZ_LITERAL_SIZE << 3) * 2 + 8);
}

TEST(Lzma, HookResultsPassUnchanged)
{
    Bytes data = Mixed(600000, 14);
    Params p;
    Bytes packed = lzmamodel::Compress(data, p);
    // A flush may return any code, even one the decoder itself uses, such as LZ_TOO_LONG, and
    // LzmaDecode must return it unchanged, whether it comes at the first flush or the third.
    for (int result : {LZ_STOPPED, LZ_WRITE_FAILED, LZ_TOO_LONG}) {
        for (int at : {1, 3}) {
            Ours ours;
            EXPECT_EQ(ours.Run(packed, (uint32_t)data.size(), false, 0, at, result).result, result);
        }
    }
    // An input hook that stops at its first, second or fifth call, with pieces of 4096 bytes, must
    // end the decode with LZ_STOPPED.
    for (int at : {1, 2, 5}) {
        Ours ours;
        EXPECT_EQ(ours.Run(packed, (uint32_t)data.size(), false, 4096, 0, 0, at).result, LZ_STOPPED);
    }
}

TEST(Lzma, FailedAllocations)
{
    Bytes data = Text(1000, 15);
    Bytes packed = lzmamodel::Compress(data, Params());
    for (int nth : {1, 2}) {
        Ours ours;
        // Each of the first two allocations is made to fail in turn; after clearing with 0, the
        // same stream must decode in full, so a failed allocation leaves the run fit for reuse.
        PortNativeFailAllocation(nth);
        EXPECT_EQ(ours.Run(packed, (uint32_t)data.size(), false).result, LZ_NO_MEMORY);
        PortNativeFailAllocation(0);
        Outcome out = ours.Run(packed, (uint32_t)data.size(), false);
        EXPECT_EQ(out.result, LZ_OK);
        EXPECT_TRUE(out.output == data);
    }
}

// Damaged copies of valid streams: ours succeeds exactly when liblzma does,
// with the same bytes.
TEST(Lzma, MatchesLiblzmaOnDamagedStreams)
{
    std::mt19937 rng(16);
    Bytes data = Mixed(30000, 17);
    for (int marker = 0; marker < 2; marker++) {
        Params p;
        p.dictSize = 1 << 16;
        p.endMarker = marker != 0;
        Bytes packed = lzmamodel::Compress(data, p);
        for (int i = 0; i < 300; i++) {
            Bytes damaged = packed;
            int flips = 1 + (int)(rng() % 3);
            for (int k = 0; k < flips; k++)
                damaged[9 + 1 + rng() % (damaged.size() - 10)] ^= (uint8_t)(1u << (rng() % 8));
            if (rng() % 4 == 0)
                damaged.resize(9 + rng() % (damaged.size() - 9));
            lzmamodel::Result model = lzmamodel::Decode(damaged.data(), damaged.size(), (uint32_t)data.size(),
                                                        p.endMarker);
            Ours ours;
            Outcome out = ours.Run(damaged, (uint32_t)data.size(), p.endMarker);
            SCOPED_TRACE("damage " + std::to_string(i));
            // Only success must agree; on failure the two decoders may report different reasons,
            // but on success their bytes must be equal.
            EXPECT_EQ(out.result == LZ_OK, model.ok) << "ours " << out.result;
            if (model.ok)
                EXPECT_TRUE(out.output == model.output);
        }
    }
}

}  // namespace
