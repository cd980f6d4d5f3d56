// The Deflate decoder: one crafted stream per result it can return, the edge
// cases of the window and the input's end, zlib as a control on valid data,
// and the plain model of inflate_reference.h on damaged data, compared result
// for result, byte for byte and flush for flush.
#include <gtest/gtest.h>
#include <zlib.h>

#include <stdlib.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "crc/crc.h"
#include "crc_sink.h"
#include "inflate/inflate.h"
#include "inflate/inflate_internal.h"
#include "inflate_reference.h"
#include "port/port.h"
#include "port/native/port_native.h"
#include "raw_deflate.h"

namespace {

typedef std::vector<uint8_t> Bytes;
using reference::Outcome;
using reference::Sink;
using reference::SinkFlush;

// ---------------------------------------------------------------------------
// Running the decoder and the model

// Both windows start with the same junk, so distances that reach before the
// output can be compared too.
void FillJunk(uint8_t *window)
{
    for (uint32_t i = 0; i < WINDOW_SIZE; i++)
        window[i] = (uint8_t)(i * 7 + 3);
}

// Our decoder over several entries of one run: the window and the fixed
// tables carry over, as in the worker.
// The fast loop the processor runs best unless one is named
// (INFLATE_FAST_PLAIN, INFLATE_FAST_BMI2).
struct Ours {
    InflateStream stream;
    Bytes window = Bytes(WINDOW_SIZE);
    explicit Ours(int fastLoop = -1)
    {
        memset(&stream, 0, sizeof stream);
        FillJunk(window.data());
        stream.window = window.data();
        if (fastLoop >= 0)
            stream.work = NewInflateWork((uint32_t)fastLoop);
    }
    ~Ours() { FreeInflateRun(&stream); }

    Outcome Run(const Bytes &data, int failAt = 0, int failResult = 0)
    {
        Outcome out;
        Sink sink = {&out, failAt, failResult};
        // An exact-size heap copy: AddressSanitizer flags any read past it.
        uint8_t *input = (uint8_t *)malloc(data.empty() ? 1 : data.size());
        if (!data.empty())
            memcpy(input, data.data(), data.size());
        stream.inputPtr = input;
        stream.inputEnd = input + data.size();
        stream.hooks.flush = SinkFlush;
        stream.hooks.flushContext = &sink;
        out.result = Inflate(&stream);
        free(input);
        return out;
    }
};

struct Model {
    reference::Decoder decoder;
    Bytes window = Bytes(WINDOW_SIZE);
    Model()
    {
        FillJunk(window.data());
        decoder.window = window.data();
    }
    Outcome Run(const Bytes &data, int failAt = 0, int failResult = 0)
    {
        Outcome out;
        decoder.failAtFlush = failAt;
        decoder.failResult = failResult;
        decoder.Run(data.data(), data.size(), &out);
        return out;
    }
};

Outcome DecodeOurs(const Bytes &data, int failAt = 0, int failResult = 0, int fastLoop = -1)
{
    Ours ours(fastLoop);
    return ours.Run(data, failAt, failResult);
}

Outcome DecodeModel(const Bytes &data, int failAt = 0, int failResult = 0)
{
    Model model;
    return model.Run(data, failAt, failResult);
}

std::string Describe(const Outcome &o)
{
    std::string s = "result " + std::to_string(o.result) + ", " + std::to_string(o.output.size()) + " bytes, flushes";
    for (size_t i = 0; i < o.flushes.size() && i < 8; i++)
        s += " " + std::to_string(o.flushes[i]);
    if (o.flushes.size() > 8)
        s += " ... (" + std::to_string(o.flushes.size()) + ")";
    return s;
}

void ExpectSameAsModel(const Bytes &data, int failAt = 0, int failResult = 0, int fastLoop = -1)
{
    Outcome ours = DecodeOurs(data, failAt, failResult, fastLoop);
    Outcome model = DecodeModel(data, failAt, failResult);
    ASSERT_TRUE(ours == model) << "ours: " << Describe(ours) << "\nmodel: " << Describe(model);
}

// ---------------------------------------------------------------------------
// Writing streams bit by bit

struct BitWriter {
    Bytes bytes;
    uint32_t acc = 0, count = 0;
    // A field, least significant bit first.
    BitWriter &Bits(uint32_t value, uint32_t n)
    {
        for (uint32_t i = 0; i < n; i++) {
            acc |= ((value >> i) & 1) << count;
            if (++count == 8) {
                bytes.push_back((uint8_t)acc);
                acc = count = 0;
            }
        }
        return *this;
    }
    // A Huffman code, most significant bit first.
    BitWriter &Code(uint32_t code, uint32_t length)
    {
        for (uint32_t i = length; i-- > 0;)
            Bits((code >> i) & 1, 1);
        return *this;
    }
    size_t BitLength() const { return bytes.size() * 8 + count; }
    Bytes Done()
    {
        Bytes out = bytes;
        if (count)
            out.push_back((uint8_t)acc);
        return out;
    }
};

// Canonical codes of a list of lengths (RFC 1951 3.2.2).
std::vector<uint32_t> Canonical(const std::vector<uint8_t> &lengths)
{
    uint32_t count[17] = {0}, next[17] = {0};
    for (uint8_t l : lengths)
        if (l)
            count[l]++;
    for (int bits = 1, code = 0; bits <= 16; bits++) {
        code = (code + count[bits - 1]) << 1;
        next[bits] = code;
    }
    std::vector<uint32_t> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); s++)
        if (lengths[s])
            codes[s] = next[lengths[s]]++;
    return codes;
}

// The fixed code of literal/length symbol s.
void FixedSymbol(BitWriter &w, uint32_t s)
{
    if (s < 144)
        w.Code(0x30 + s, 8);
    else if (s < 256)
        w.Code(0x190 + s - 144, 9);
    else if (s < 280)
        w.Code(s - 256, 7);
    else
        w.Code(0xC0 + s - 280, 8);
}

// A length of 3 .. 258 as symbol and extra bits, under a given code.
void LengthCode(BitWriter &w, uint32_t len, const std::vector<uint32_t> *codes, const std::vector<uint8_t> *lens)
{
    static const uint16_t base[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
                                      35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const uint8_t extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                      3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    int i = 28;
    while (base[i] > len)
        i--;
    if (codes)
        w.Code((*codes)[257 + i], (*lens)[257 + i]);
    else
        FixedSymbol(w, 257 + i);
    w.Bits(len - base[i], extra[i]);
}

void DistanceCode(BitWriter &w, uint32_t dist, const std::vector<uint32_t> *codes, const std::vector<uint8_t> *lens)
{
    int i = 29;
    while (reference::DBASE[i] > dist)
        i--;
    if (codes)
        w.Code((*codes)[i], (*lens)[i]);
    else
        w.Code(i, 5);
    w.Bits(dist - reference::DBASE[i], reference::DEXTRA[i]);
}

// A dynamic block header that sends the literal/length and distance lengths
// with a code-length code giving 4 bits to each of the symbols 0 .. 15.
void DynamicHeader(BitWriter &w, bool last, const std::vector<uint8_t> &lit, const std::vector<uint8_t> &dist)
{
    w.Bits(last, 1).Bits(2, 2);
    w.Bits((uint32_t)lit.size() - 257, 5).Bits((uint32_t)dist.size() - 1, 5);
    w.Bits(19 - 4, 4);                                      // all 19 code-length lengths follow
    static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    for (int j = 0; j < 19; j++)
        w.Bits(order[j] < 16 ? 4 : 0, 3);
    for (uint8_t l : lit)
        w.Code(l, 4);                                       // symbol l has code l
    for (uint8_t l : dist)
        w.Code(l, 4);
}

Bytes StoredBlock(const Bytes &data, bool last)
{
    BitWriter w;
    w.Bits(last, 1).Bits(0, 2);
    Bytes out = w.Done();
    uint32_t len = (uint32_t)data.size();
    out.push_back((uint8_t)len);
    out.push_back((uint8_t)(len >> 8));
    out.push_back((uint8_t)~len);
    out.push_back((uint8_t)(~len >> 8));
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// ---------------------------------------------------------------------------
// Each result, reached once

struct ErrorCase {
    const char *name;
    Bytes stream;
    int result;
};

std::vector<ErrorCase> ErrorCases()
{
    std::vector<ErrorCase> cases;
    auto add = [&](const char *name, Bytes stream, int result) { cases.push_back({name, stream, result}); };

    add("no input at all", {}, INFLATE_INPUT_END);
    add("stored block: LEN missing", {0x01}, INFLATE_INPUT_END);
    add("stored block: data cut short", {0x01, 5, 0, 0xFA, 0xFF, 'a', 'b'}, INFLATE_INPUT_END);
    add("stored block: NLEN not the complement", {0x01, 5, 0, 0xFA, 0xFE, 'a', 'b', 'c', 'd', 'e'}, INFLATE_BAD_DATA);
    add("block type 3", {0x07}, INFLATE_BAD_BLOCK);
    {
        BitWriter w;                                        // header, 'a', then nothing
        w.Bits(1, 1).Bits(1, 2);
        FixedSymbol(w, 'a');
        add("fixed block: data ends before the end-of-block code", w.Done(), INFLATE_INPUT_END);
    }
    {
        BitWriter w;
        w.Bits(1, 1).Bits(1, 2);
        FixedSymbol(w, 286);
        FixedSymbol(w, 256);
        add("fixed block: literal/length symbol 286", w.Done(), INFLATE_BAD_DATA);
    }
    {
        BitWriter w;
        w.Bits(1, 1).Bits(1, 2);
        FixedSymbol(w, 'a');
        FixedSymbol(w, 257);                                // length 3
        w.Code(30, 5);                                      // distance symbol 30
        FixedSymbol(w, 256);
        add("fixed block: distance symbol 30", w.Done(), INFLATE_BAD_DATA);
    }
    add("dynamic block: header cut", {0x05}, INFLATE_INPUT_END);
    {
        BitWriter w;
        w.Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(0, 5).Bits(0, 4);
        w.Bits(0, 3 * 4).Bits(0, 8);                        // four zero code-length lengths
        add("dynamic block: code-length code without codes", w.Done(), INFLATE_BAD_DATA);
    }
    {
        BitWriter w;
        w.Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(0, 5).Bits(0, 4);
        w.Bits(0, 3).Bits(0, 3).Bits(0, 3).Bits(2, 3);      // only symbol 0, 2 bits long
        w.Bits(0, 8);
        add("dynamic block: incomplete code-length code", w.Done(), INFLATE_BAD_DATA);
    }
    {
        BitWriter w;
        w.Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(0, 5).Bits(0, 4);
        w.Bits(1, 3).Bits(1, 3).Bits(1, 3).Bits(0, 3);      // 16, 17, 18 all one bit long
        w.Bits(0, 8);
        add("dynamic block: over-subscribed code-length code", w.Done(), INFLATE_BAD_BLOCK);
    }
    {
        // Code-length code: 17 -> 0, 18 -> 1 (one bit each).  nl + nd = 258;
        // 18 with 138 zeros, then 18 with 138 more: past the end.
        BitWriter w;
        w.Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(0, 5).Bits(0, 4);
        w.Bits(0, 3).Bits(1, 3).Bits(1, 3).Bits(0, 3);      // 16: none, 17: 1, 18: 1, 0: none
        w.Code(1, 1).Bits(127, 7).Code(1, 1).Bits(127, 7);
        add("dynamic block: repeat past the last length", w.Done(), INFLATE_BAD_DATA);
    }
    {
        std::vector<uint8_t> lit(257, 0), dist(1, 1);
        lit['a'] = 1;
        lit[256] = 2;                                       // half the patterns left without a code
        BitWriter w;
        DynamicHeader(w, true, lit, dist);
        add("dynamic block: incomplete literal/length code", w.Done(), INFLATE_BAD_DATA);
    }
    {
        std::vector<uint8_t> lit(257, 0), dist(1, 0);
        BitWriter w;
        DynamicHeader(w, true, lit, dist);
        add("dynamic block: no literal/length code at all", w.Done(), INFLATE_BAD_DATA);
    }
    {
        std::vector<uint8_t> lit(257, 0), dist(1, 1);
        lit['a'] = 1;
        lit['b'] = 2;
        lit[256] = 2;
        lit[0] = 2;                                         // over-subscribed
        BitWriter w;
        DynamicHeader(w, true, lit, dist);
        add("dynamic block: over-subscribed literal/length code", w.Done(), INFLATE_BAD_BLOCK);
    }
    {
        std::vector<uint8_t> lit(258, 0), dist(1, 0);
        lit['a'] = 1;
        lit[256] = 1;
        BitWriter w;
        DynamicHeader(w, true, lit, dist);
        add("dynamic block: no distance code while nl is 258", w.Done(), INFLATE_BAD_DATA);
    }
    {
        std::vector<uint8_t> lit(258, 0), dist(3, 1);
        lit['a'] = 1;
        lit[256] = 1;
        BitWriter w;
        DynamicHeader(w, true, lit, dist);
        add("dynamic block: over-subscribed distance code", w.Done(), INFLATE_BAD_BLOCK);
    }
    {
        // Distance code: symbols 0 and 31, one bit each.
        std::vector<uint8_t> lit(258, 0), dist(32, 0);
        lit['a'] = 2;
        lit[256] = 2;
        lit[257] = 1;
        dist[0] = 1;
        dist[31] = 1;
        std::vector<uint32_t> lc = Canonical(lit);
        BitWriter w;
        DynamicHeader(w, true, lit, dist);
        w.Code(lc['a'], 2).Code(lc[257], 1).Code(1, 1);     // length 3, distance symbol 31
        w.Code(lc[256], 2);
        add("dynamic block: distance symbol 31", w.Done(), INFLATE_BAD_DATA);
    }
    {
        // Incomplete distance code: only symbol 0, two bits (code 00); the
        // pattern 1x has no code.
        std::vector<uint8_t> lit(258, 0), dist(1, 2);
        lit['a'] = 2;
        lit[256] = 2;
        lit[257] = 1;
        std::vector<uint32_t> lc = Canonical(lit);
        BitWriter w;
        DynamicHeader(w, true, lit, dist);
        w.Code(lc['a'], 2).Code(lc[257], 1).Code(2, 2);
        w.Code(lc[256], 2);
        add("dynamic block: distance pattern without a code", w.Done(), INFLATE_BAD_DATA);
    }
    return cases;
}

TEST(Inflate, EachResultFromACraftedStream)
{
    for (const ErrorCase &c : ErrorCases()) {
        SCOPED_TRACE(c.name);
        int before = PortNativeLiveBlocks();
        Outcome ours = DecodeOurs(c.stream);
        EXPECT_EQ(ours.result, c.result);
        EXPECT_EQ(PortNativeLiveBlocks(), before) << "every table freed";
        ExpectSameAsModel(c.stream);
    }
}

// A fixed block producing `n` bytes: a literal, then copies of distance 1.
Bytes FixedRun(uint32_t n, uint8_t byte = 'x', bool last = true)
{
    BitWriter w;
    w.Bits(last, 1).Bits(1, 2);
    FixedSymbol(w, byte);
    for (uint32_t left = n - 1; left;) {
        uint32_t len = left > 258 ? 258 : left;
        if (len < 3) {
            FixedSymbol(w, byte);
            left--;
            continue;
        }
        if (left - len > 0 && left - len < 3)
            len -= 3;
        LengthCode(w, len, 0, 0);
        DistanceCode(w, 1, 0, 0);
        left -= len;
    }
    FixedSymbol(w, 256);
    return w.Done();
}

TEST(Inflate, StopAndWriteFailureInEveryKindOfBlock)
{
    Bytes data(40000);
    for (size_t i = 0; i < data.size(); i++)
        data[i] = (uint8_t)(i % 251);
    Bytes stored = StoredBlock(data, true);
    Bytes fixed = FixedRun(40000);
    Bytes dynamic = RawDeflate(data, 9, 15, 9);
    ASSERT_EQ(dynamic[0] & 6, 4) << "zlib chose a dynamic block";
    const Bytes xs(40000, 'x');
    const struct {
        const Bytes *stream, *output;
    } kinds[] = {{&stored, &data}, {&fixed, &xs}, {&dynamic, &data}};
    for (auto kind : kinds) {
        const Bytes *stream = kind.stream;
        for (int result : {INFLATE_STOPPED, INFLATE_WRITE_FAILED}) {
            // At the window flush: nothing more is decoded.
            Outcome o = DecodeOurs(*stream, 1, result);
            EXPECT_EQ(o.result, result);
            EXPECT_EQ(o.flushes, std::vector<uint32_t>({WINDOW_SIZE}));
            // At the final flush, with the rest of the window.
            o = DecodeOurs(*stream, 2, result);
            EXPECT_EQ(o.result, result);
            EXPECT_EQ(o.flushes, std::vector<uint32_t>({WINDOW_SIZE, 40000 - WINDOW_SIZE}));
            ExpectSameAsModel(*stream, 1, result);
        }
        Outcome o = DecodeOurs(*stream);
        EXPECT_EQ(o.result, INFLATE_OK);
        EXPECT_TRUE(o.output == *kind.output);
    }
}

TEST(Inflate, FailedTableAllocations)
{
    int before = PortNativeLiveBlocks();
    Bytes fixed = FixedRun(10);
    std::vector<uint8_t> lit(258, 0), dist(1, 1);
    lit['a'] = 1;
    lit[256] = 2;
    lit[257] = 2;
    BitWriter w;
    DynamicHeader(w, true, lit, dist);
    w.Code(0, 1).Code(2, 2);
    Bytes dynamic = w.Done();

    // The work area, at a stream's first entry: nothing read or written.
    {
        Ours ours;
        Bytes before = ours.window;
        PortNativeFailAllocation(1);
        Outcome o = ours.Run(fixed);
        PortNativeFailAllocation(0);
        EXPECT_EQ(o.result, INFLATE_NO_MEMORY);
        EXPECT_TRUE(o.flushes.empty());
        EXPECT_TRUE(ours.window == before);
        EXPECT_EQ(ours.Run(fixed).result, INFLATE_OK);
    }
    // Fixed: the literal/length table, then the distance table.
    for (int nth : {1, 2}) {
        Ours ours;
        ASSERT_EQ(ours.Run(StoredBlock({}, true)).result, INFLATE_OK);   // the work area
        PortNativeFailAllocation(nth);
        EXPECT_EQ(ours.Run(fixed).result, INFLATE_NO_MEMORY) << nth;
        PortNativeFailAllocation(0);
        EXPECT_EQ(ours.stream.fixedLitTable, nullptr) << "the cache stays empty";
        EXPECT_EQ(ours.Run(fixed).result, INFLATE_OK) << "the next fixed block tries again";
    }
    // Dynamic: the code-length table, the literal/length and the distance table.
    for (int nth : {1, 2, 3}) {
        Ours ours;
        ASSERT_EQ(ours.Run(StoredBlock({}, true)).result, INFLATE_OK);
        PortNativeFailAllocation(nth);
        EXPECT_EQ(ours.Run(dynamic).result, INFLATE_NO_MEMORY) << nth;
        PortNativeFailAllocation(0);
    }
    EXPECT_EQ(DecodeOurs(dynamic).result, INFLATE_OK);
    EXPECT_EQ(PortNativeLiveBlocks(), before);
}

// ---------------------------------------------------------------------------
// The window and the input's end

TEST(Inflate, FlushSizes)
{
    struct Case {
        const char *name;
        Bytes stream;
        std::vector<uint32_t> flushes;
    } cases[] = {
        {"empty stored block: one flush of 0", StoredBlock({}, true), {0}},
        {"exactly one window: a flush of 0 after it", FixedRun(WINDOW_SIZE), {WINDOW_SIZE, 0}},
        {"one byte more", FixedRun(WINDOW_SIZE + 1), {WINDOW_SIZE, 1}},
        {"three windows and a bit", FixedRun(3 * WINDOW_SIZE + 100), {WINDOW_SIZE, WINDOW_SIZE, WINDOW_SIZE, 100}},
        {"stored block of exactly one window", StoredBlock(Bytes(WINDOW_SIZE, 'q'), true), {WINDOW_SIZE, 0}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        Outcome o = DecodeOurs(c.stream);
        EXPECT_EQ(o.result, INFLATE_OK);
        EXPECT_EQ(o.flushes, c.flushes);
        ExpectSameAsModel(c.stream);
    }
}

TEST(Inflate, CopiesThroughTheCircularWindow)
{
    // Distance 1, length 258 repeats the previous byte.
    {
        BitWriter w;
        w.Bits(1, 1).Bits(1, 2);
        FixedSymbol(w, 'z');
        LengthCode(w, 258, 0, 0);
        DistanceCode(w, 1, 0, 0);
        FixedSymbol(w, 256);
        Outcome o = DecodeOurs(w.Done());
        EXPECT_EQ(o.output, Bytes(259, 'z'));
    }
    // A copy across the window's end (split, with the flush in between),
    // and copies whose source wraps from the window's start to its end.
    {
        Bytes prefix(WINDOW_SIZE - 100);
        for (size_t i = 0; i < prefix.size(); i++)
            prefix[i] = (uint8_t)(i * 13 + i / 256);
        Bytes stream = StoredBlock(prefix, false);
        BitWriter w;
        w.Bits(1, 1).Bits(1, 2);
        LengthCode(w, 258, 0, 0);                           // crosses the end
        DistanceCode(w, 1000, 0, 0);
        for (uint32_t dist : {200u, 32768u, 32767u, 32760u, 5u, 300u}) {
            LengthCode(w, 250, 0, 0);
            DistanceCode(w, dist, 0, 0);
        }
        FixedSymbol(w, 256);
        Bytes tail = w.Done();
        stream.insert(stream.end(), tail.begin(), tail.end());
        Outcome o = DecodeOurs(stream);
        ASSERT_EQ(o.result, INFLATE_OK);
        ASSERT_EQ(o.flushes.size(), 2u);
        EXPECT_EQ(o.flushes[0], WINDOW_SIZE);
        // What sequential copying in a linear buffer gives.
        Bytes expect = prefix;
        auto copy = [&](uint32_t len, uint32_t dist) {
            for (uint32_t i = 0; i < len; i++)
                expect.push_back(expect[expect.size() - dist]);
        };
        copy(258, 1000);
        for (uint32_t dist : {200u, 32768u, 32767u, 32760u, 5u, 300u})
            copy(250, dist);
        EXPECT_EQ(o.output, expect);
        ExpectSameAsModel(stream);
    }
}

TEST(Inflate, EveryWindowFillBeforeALongCopy)
{
    // The fast loop must hand over to the careful one before any copy could
    // reach the window's end: start a run of 258-byte copies at every fill
    // near the end, with plenty of input left behind them.
    BitWriter w;
    w.Bits(1, 1).Bits(1, 2);
    for (int i = 0; i < 6; i++) {
        LengthCode(w, 258, 0, 0);
        DistanceCode(w, 1 + i, 0, 0);
        FixedSymbol(w, 'a' + i);
    }
    FixedSymbol(w, 256);
    Bytes codes = w.Done();
    for (uint32_t fill = WINDOW_SIZE - 270; fill < WINDOW_SIZE; fill++) {
        Bytes stream = StoredBlock(Bytes(fill, 's'), false);
        stream.insert(stream.end(), codes.begin(), codes.end());
        SCOPED_TRACE(fill);
        ExpectSameAsModel(stream);
        if (HasFatalFailure())
            return;
    }
}

TEST(Inflate, DistancesBeforeTheEntryReadTheWindowAsItIs)
{
    // Entry 1 leaves its bytes in the window; entry 2 copies from them.
    Ours ours;
    Bytes first(1000);
    for (size_t i = 0; i < first.size(); i++)
        first[i] = (uint8_t)(i ^ 0x5C);
    ASSERT_EQ(ours.Run(StoredBlock(first, true)).result, INFLATE_OK);
    BitWriter w;
    w.Bits(1, 1).Bits(1, 2);
    LengthCode(w, 10, 0, 0);
    DistanceCode(w, 100, 0, 0);                             // window position 32668 (junk)
    FixedSymbol(w, 256);
    Outcome o = ours.Run(w.Done());
    ASSERT_EQ(o.result, INFLATE_OK);
    Bytes expect(10);
    for (uint32_t i = 0; i < 10; i++)
        expect[i] = (uint8_t)((WINDOW_SIZE - 100 + i) * 7 + 3);
    EXPECT_EQ(o.output, expect) << "the second entry starts at position 0 again";

    BitWriter v;
    v.Bits(1, 1).Bits(1, 2);
    LengthCode(v, 10, 0, 0);
    DistanceCode(v, WINDOW_SIZE - 500, 0, 0);               // position 500 of entry 1
    FixedSymbol(v, 256);
    o = ours.Run(v.Done());
    EXPECT_EQ(o.output, Bytes(first.begin() + 500, first.begin() + 510));
}

TEST(Inflate, EndOfBlockCodeMayEndTheData)
{
    // Six 9-bit literals and the 7-bit end-of-block code after the 3-bit
    // header: exactly 64 bits, no fill bits.  The first-level table is 7
    // bits wide, so the end-of-block lookup needs no bit beyond the data.
    BitWriter w;
    w.Bits(1, 1).Bits(1, 2);
    for (int i = 0; i < 6; i++)
        FixedSymbol(w, 200 + i);
    FixedSymbol(w, 256);
    ASSERT_EQ(w.BitLength(), 64u);
    Outcome o = DecodeOurs(w.Done());
    EXPECT_EQ(o.result, INFLATE_OK);
    EXPECT_EQ(o.output, Bytes({200, 201, 202, 203, 204, 205}));

    // One byte short: the end-of-block code is cut.
    Bytes cut = w.Done();
    cut.pop_back();
    EXPECT_EQ(DecodeOurs(cut).result, INFLATE_INPUT_END);
}

TEST(Inflate, EveryLookupEnsuresItsTableWidth)
{
    // Literal/length code: 256 -> 0 (1 bit), 'A' -> 10, 257 (length 3) -> 11.
    // Distance code: lengths 1, 2, 3, 4, 5, 6, 6, so the table is 6 bits wide
    // and distance 1 is the one-bit code 0.  After the distance code only the
    // one-bit end-of-block code and the fill bits follow; with fewer than 6
    // bits from the distance code on, its lookup fails although both codes
    // are there.
    std::vector<uint8_t> lit(258, 0), dist = {1, 2, 3, 4, 5, 6, 6};
    lit[256] = 1;
    lit['A'] = 2;
    lit[257] = 2;
    int checked[2] = {0, 0};
    for (int literals = 0; literals < 4; literals++) {
        BitWriter w;
        DynamicHeader(w, true, lit, dist);
        for (int i = 0; i < literals; i++)
            w.Code(2, 2);                                   // 'A'
        w.Code(2, 2).Code(3, 2);                            // 'A', then length 3
        size_t distStart = w.BitLength();
        w.Code(0, 1).Code(0, 1);                            // distance 1, end of block
        Bytes data = w.Done();
        size_t left = data.size() * 8 - distStart;
        bool enough = left >= 6;
        checked[enough]++;
        Outcome o = DecodeOurs(data);
        EXPECT_EQ(o.result, enough ? INFLATE_OK : INFLATE_INPUT_END) << literals << " literals, " << left << " bits";
        ExpectSameAsModel(data);
        // One more byte always lets it decode.
        data.push_back(0);
        o = DecodeOurs(data);
        EXPECT_EQ(o.result, INFLATE_OK);
        EXPECT_EQ(o.output, Bytes(literals + 4, 'A'));
    }
    EXPECT_GT(checked[0], 0);
    EXPECT_GT(checked[1], 0);
}

TEST(Inflate, DynamicHeadersAcceptedAsTheyCome)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> lit, dist;
        bool copy;
    };
    std::vector<Case> cases;
    {
        // HLIT 31 and HDIST 31: 288 and 32 lengths are read without complaint.
        std::vector<uint8_t> lit(288, 0), dist(32, 0);
        lit['a'] = 2;
        lit[256] = 2;
        lit[257] = 2;
        lit[287] = 2;
        dist[0] = 1;
        dist[29] = 1;
        cases.push_back({"288 and 32 lengths", lit, dist, true});
    }
    {
        // nl = 257 and no distance code: a block of literals.
        std::vector<uint8_t> lit(257, 0), dist(1, 0);
        lit['a'] = 1;
        lit[256] = 1;
        cases.push_back({"literals only, no distance code", lit, dist, false});
    }
    {
        // An incomplete distance code decodes while its gaps are not hit.
        std::vector<uint8_t> lit(258, 0), dist(4, 0);
        lit['a'] = 2;
        lit[256] = 2;
        lit[257] = 1;
        dist[0] = 2;
        cases.push_back({"incomplete distance code", lit, dist, true});
    }
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> lc = Canonical(c.lit), dc = Canonical(c.dist);
        BitWriter w;
        DynamicHeader(w, true, c.lit, c.dist);
        w.Code(lc['a'], c.lit['a']);
        if (c.copy) {
            LengthCode(w, 3, &lc, &c.lit);
            DistanceCode(w, 1, &dc, &c.dist);
        }
        w.Code(lc[256], c.lit[256]);
        Outcome o = DecodeOurs(w.Done());
        EXPECT_EQ(o.result, INFLATE_OK);
        EXPECT_EQ(o.output, Bytes(c.copy ? 4 : 1, 'a'));
        ExpectSameAsModel(w.Done());
    }
}

TEST(Inflate, CodeLengthCodeCorners)
{
    // A code-length code of one one-bit code (symbol 18): both bit values
    // read as 18.  138 + 120 zeros fill all 258 lengths; the block then fails
    // only because its literal/length code is empty.
    {
        BitWriter w;
        w.Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(0, 5).Bits(0, 4);
        w.Bits(0, 3).Bits(0, 3).Bits(1, 3).Bits(0, 3);      // 18: one bit
        w.Code(0, 1).Bits(127, 7);                          // 138 zeros
        w.Code(1, 1).Bits(109, 7);                          // bit 1 reads as 18 too: 120 zeros
        Bytes data = w.Done();
        EXPECT_EQ(DecodeOurs(data).result, INFLATE_BAD_DATA);
        ExpectSameAsModel(data);
        data.resize(data.size() - 1);
        EXPECT_EQ(DecodeOurs(data).result, INFLATE_INPUT_END);
    }
    // A leading 16 repeats zero lengths.  Code-length code: 1, 16, 17 and 18
    // two bits each, so 1 -> 00, 16 -> 01, 17 -> 10, 18 -> 11.
    {
        BitWriter w;
        w.Bits(1, 1).Bits(2, 2).Bits(0, 5).Bits(0, 5).Bits(14, 4);   // nb = 18
        static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
        for (int j = 0; j < 18; j++) {
            int s = order[j];
            w.Bits(s == 16 || s == 17 || s == 18 || s == 1 ? 2 : 0, 3);
        }
        w.Code(1, 2).Bits(3, 2);                            // 16 first: 6 copies of "previous" 0
        w.Code(3, 2).Bits(97 - 6 - 11, 7);                  // 18: zeros up to 'a'
        w.Code(0, 2);                                       // 'a': 1
        w.Code(3, 2).Bits(127, 7);                          // 18: 138 zeros
        w.Code(3, 2).Bits(256 - 98 - 138 - 11, 7);          // 18: zeros up to 256
        w.Code(0, 2);                                       // 256: 1
        w.Code(0, 2);                                       // distance 0: 1
        w.Code(0, 1);                                       // 'a' (code 0)
        w.Code(1, 1);                                       // end of block
        Outcome o = DecodeOurs(w.Done());
        EXPECT_EQ(o.result, INFLATE_OK);
        EXPECT_EQ(o.output, Bytes({'a'}));
        ExpectSameAsModel(w.Done());
    }
}

// ---------------------------------------------------------------------------
// zlib as a control on valid data

Bytes Sample(std::mt19937 &rng, size_t size, int kind)
{
    static const char *words[] = {"the ", "window ", "of ", "a ", "decoder ", "flush ", "\n", "bits, ",
                                  "Huffman ", "table ", "and ", "0x7FFF ", "entry ", "is ", "CRC-32 ", "."};
    Bytes d;
    d.reserve(size);
    while (d.size() < size) {
        switch (kind) {
        case 0:     // text
            for (const char *p = words[rng() % 16]; *p; p++)
                d.push_back((uint8_t)*p);
            break;
        case 1:     // random bytes
            d.push_back((uint8_t)rng());
            break;
        case 2:     // runs and short periods
        {
            uint8_t b = (uint8_t)rng();
            size_t n = 1 + rng() % 600, period = 1 + rng() % 9;
            for (size_t i = 0; i < n; i++)
                d.push_back((uint8_t)(b + i % period));
            break;
        }
        case 4:     // stretches of text and of noise, so blocks of every kind follow each other
        {
            Bytes part = Sample(rng, 1000 + rng() % 20000, rng() % 2);
            d.insert(d.end(), part.begin(), part.end());
            break;
        }
        default:    // records of small numbers, like tables in a binary
        {
            uint32_t v = rng() % 64;
            for (int i = 0; i < 4; i++)
                d.push_back((uint8_t)(v >> (i * 2)));
            if (rng() % 8 == 0)
                d.push_back((uint8_t)rng());
            break;
        }
        }
    }
    d.resize(size);
    return d;
}

// Every build of the fast loop this processor can run.
std::vector<int> FastLoops()
{
    std::vector<int> loops = {INFLATE_FAST_PLAIN};
    if (InflateBestFastLoop() != INFLATE_FAST_PLAIN)
        loops.push_back((int)InflateBestFastLoop());
    return loops;
}

TEST(Inflate, MatchesZlibOnValidStreams)
{
    std::vector<uint32_t> crcTable(CRC_TABLE_WORDS);
    CrcInit(crcTable.data());
    std::mt19937 rng(2024);
    const size_t sizes[] = {0, 1, 2, 100, 32767, 32768, 32769, 65536, 100000, 250000};
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    int round = 0;
    for (size_t size : sizes)
        for (int kind = 0; kind < 5; kind++) {
            Bytes data = Sample(rng, size, kind);
            int level = round % 10;
            int strategy = strategies[(round / 10 + round) % 5];
            int windowBits = 9 + round % 7;
            int memLevel = 1 + round % 9;
            round++;
            SCOPED_TRACE("size " + std::to_string(size) + " kind " + std::to_string(kind) + " level " +
                         std::to_string(level) + " strategy " + std::to_string(strategy) + " window " +
                         std::to_string(windowBits));
            Bytes z = RawDeflate(data, level, windowBits, memLevel, strategy);
            for (int loop : FastLoops()) {
                Outcome plain = DecodeOurs(z, 0, 0, loop);
                ASSERT_EQ(plain.result, INFLATE_OK) << "fast loop " << loop;
                ASSERT_TRUE(plain.output == data) << "fast loop " << loop;
            }
            Outcome o = DecodeOurs(z);
            ASSERT_EQ(o.result, INFLATE_OK);
            ASSERT_TRUE(o.output == data);
            std::vector<uint32_t> flushes(size / WINDOW_SIZE, WINDOW_SIZE);
            flushes.push_back(size % WINDOW_SIZE);
            EXPECT_EQ(o.flushes, flushes);
            CrcSink crc = {crcTable.data(), 0};
            size_t at = 0;
            for (uint32_t n : o.flushes) {
                CrcSinkFlush(&crc, o.output.data() + at, n);
                at += n;
            }
            EXPECT_EQ(crc.crc, crc32(0, data.data(), (uInt)data.size()));
        }
}

// One stream of several parts, each compressed with its own level and
// strategy (level 0 gives stored blocks, Z_FIXED fixed ones).
Bytes CompressParts(const std::vector<Bytes> &parts, const std::vector<int> &levels, const std::vector<int> &strategies)
{
    z_stream zs;
    memset(&zs, 0, sizeof zs);
    EXPECT_EQ(deflateInit2(&zs, levels[0], Z_DEFLATED, -15, 8, strategies[0]), Z_OK);
    Bytes out(1 << 20);
    zs.next_out = out.data();
    zs.avail_out = (uInt)out.size();
    for (size_t i = 0; i < parts.size(); i++) {
        if (i)
            EXPECT_EQ(deflateParams(&zs, levels[i], strategies[i]), Z_OK);
        zs.next_in = (Bytef *)parts[i].data();
        zs.avail_in = (uInt)parts[i].size();
        int flush = i + 1 == parts.size() ? Z_FINISH : Z_BLOCK;
        EXPECT_EQ(deflate(&zs, flush), flush == Z_FINISH ? Z_STREAM_END : Z_OK);
    }
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

TEST(Inflate, BlocksOfEveryKindInEveryOrder)
{
    // Each block long enough for the fast loop, which buffers input ahead: a
    // stored block after it must start at the right byte and leave nothing
    // of that look-ahead behind for the block after it.
    std::mt19937 rng(4);
    const int levels[] = {0, 6, 6}, strategies[] = {Z_DEFAULT_STRATEGY, Z_FIXED, Z_DEFAULT_STRATEGY};
    for (int order = 0; order < 27; order++) {
        std::vector<Bytes> parts;
        std::vector<int> lv, st;
        Bytes whole;
        for (int i = 0, o = order; i < 3; i++, o /= 3) {
            parts.push_back(Sample(rng, 2000 + rng() % 3000, rng() % 2 ? 0 : 3));
            lv.push_back(levels[o % 3]);
            st.push_back(strategies[o % 3]);
            whole.insert(whole.end(), parts.back().begin(), parts.back().end());
        }
        Bytes z = CompressParts(parts, lv, st);
        SCOPED_TRACE(order);
        Outcome o = DecodeOurs(z);
        EXPECT_EQ(o.result, INFLATE_OK);
        EXPECT_TRUE(o.output == whole);
        ExpectSameAsModel(z);
    }
}

TEST(Inflate, ManyEntriesShareOneRun)
{
    // The window and the fixed tables carry over; every entry starts afresh.
    Ours ours;
    std::mt19937 rng(5);
    int before = PortNativeLiveBlocks();
    for (int i = 0; i < 40; i++) {
        Bytes data = Sample(rng, rng() % 70000, i % 4);
        Bytes z = RawDeflate(data, i % 10, 15, 8, i % 3 ? Z_DEFAULT_STRATEGY : Z_FIXED);
        Outcome o = ours.Run(z);
        ASSERT_EQ(o.result, INFLATE_OK);
        ASSERT_TRUE(o.output == data);
    }
    FreeInflateRun(&ours.stream);
    FreeInflateRun(&ours.stream);
    EXPECT_EQ(ours.stream.fixedLitTable, nullptr);
    EXPECT_LE(PortNativeLiveBlocks(), before);
}

TEST(Inflate, FailedEntriesLeaveTheWindowAsTheModelDoes)
{
    // Entries of one run, valid and damaged, stopped at a flush or not: each
    // leaves its bytes in the window for the next, whose far distances read
    // them.  The fast loop's overrun past a copy must never show.
    Ours ours;
    Model model;
    std::mt19937 rng(12);
    for (int i = 0; i < 60; i++) {
        int failAt = i % 7 == 3 ? 1 + (int)(rng() % 2) : 0;
        Bytes data = Sample(rng, (failAt ? 70000 : 1) + rng() % 90000, i % 5);
        Bytes z = RawDeflate(data, 1 + i % 9, 15, 8, Z_DEFAULT_STRATEGY);
        if (i % 3 == 1 && !failAt)
            z[rng() % z.size()] ^= (uint8_t)(1u << (rng() % 8));
        if (i % 4 == 2 && !failAt)
            z.resize(rng() % z.size());
        if (i % 5 == 0 && !failAt) {
            // A stream of far copies, reading what the last entry left.
            BitWriter w;
            w.Bits(1, 1).Bits(1, 2);
            for (int k = 0; k < 40; k++) {
                LengthCode(w, 3 + rng() % 256, 0, 0);
                DistanceCode(w, 1 + rng() % WINDOW_SIZE, 0, 0);
            }
            FixedSymbol(w, 256);
            z = w.Done();
        }
        Outcome a = ours.Run(z, failAt, INFLATE_STOPPED);
        Outcome b = model.Run(z, failAt, INFLATE_STOPPED);
        ASSERT_TRUE(a == b) << "entry " << i << " ours: " << Describe(a) << "\nmodel: " << Describe(b);
        ASSERT_TRUE(ours.window == model.window) << "entry " << i;
    }
}

// A window the caller rewrote between entries is read whole once the decoder
// is told; a short entry otherwise leaves the decoder's copy of the window's
// tail as it was, and far copies read that copy.
TEST(Inflate, AWindowChangedBetweenEntriesIsReadAgain)
{
    std::mt19937 rng(5);
    BitWriter w;
    w.Bits(1, 1).Bits(1, 2);
    for (int k = 0; k < 20; k++) {
        LengthCode(w, 258, 0, 0);
        DistanceCode(w, WINDOW_SIZE / 4 + (uint32_t)(rng() % (WINDOW_SIZE / 4)), 0, 0);
    }
    FixedSymbol(w, 256);
    Bytes farCopies = w.Done();
    Bytes small = RawDeflate(Sample(rng, 3000, 0), 6, 15, 8, Z_DEFAULT_STRATEGY);

    Ours ours;
    Model model;
    for (int round = 0; round < 3; round++) {
        Outcome a = ours.Run(small), b = model.Run(small);
        ASSERT_TRUE(a == b) << "round " << round;
        for (size_t i = WINDOW_SIZE / 2; i < WINDOW_SIZE; i++)
            ours.window[i] = model.window[i] = (uint8_t)(i * 13 + round);
        InflateWindowChanged(&ours.stream);
        a = ours.Run(farCopies);
        b = model.Run(farCopies);
        ASSERT_TRUE(a == b) << "round " << round;
        ASSERT_TRUE(ours.window == model.window) << "round " << round;
    }
}

// The stream handed over in pieces of `size` bytes, each an exact-size heap
// copy, as the stub maps a large entry piece by piece.
struct Pieces {
    const Bytes *data;
    size_t size, next = 0;
    std::vector<uint8_t *> copies;
    ~Pieces()
    {
        for (uint8_t *p : copies)
            free(p);
    }
    static int Next(void *context, const uint8_t **inputPtr, const uint8_t **inputEnd)
    {
        Pieces *p = (Pieces *)context;
        if (p->next >= p->data->size())
            return INFLATE_INPUT_END;
        size_t n = std::min(p->size, p->data->size() - p->next);
        uint8_t *copy = (uint8_t *)malloc(n);
        memcpy(copy, p->data->data() + p->next, n);
        p->copies.push_back(copy);
        p->next += n;
        *inputPtr = copy;
        *inputEnd = copy + n;
        return INFLATE_OK;
    }
};

Outcome DecodeInPieces(const Bytes &data, size_t size)
{
    Ours ours;
    Outcome out;
    Sink sink = {&out, 0, 0};
    Pieces pieces = {&data, size};
    ours.stream.inputPtr = ours.stream.inputEnd = nullptr;
    ours.stream.hooks.nextInput = Pieces::Next;
    ours.stream.hooks.inputContext = &pieces;
    ours.stream.hooks.flush = SinkFlush;
    ours.stream.hooks.flushContext = &sink;
    out.result = Inflate(&ours.stream);
    return out;
}

TEST(Inflate, InputInPiecesGivesWhatTheWholeGives)
{
    // Every block kind, split at every size from one byte up: the decoder
    // asks for the next piece wherever it runs dry, in any routine, and the
    // outcome (output, flushes, result) is the whole stream's.
    std::mt19937 rng(21);
    std::vector<Bytes> streams;
    for (int kind = 0; kind < 4; kind++) {
        Bytes data = Sample(rng, 40000 + rng() % 30000, kind);
        streams.push_back(RawDeflate(data, 1 + kind * 2, 15, 8, Z_DEFAULT_STRATEGY));
        streams.push_back(RawDeflate(data, 6, 15, 8, Z_FIXED));
        streams.push_back(RawDeflate(data, 0, 15, 8, Z_DEFAULT_STRATEGY));
    }
    Bytes cut = streams[0];
    cut.resize(cut.size() / 2);
    streams.push_back(cut);                                 // ends early: the same INFLATE_INPUT_END
    for (size_t i = 0; i < streams.size(); i++) {
        Outcome whole = DecodeOurs(streams[i]);
        for (size_t size : {(size_t)1, (size_t)3, (size_t)14, (size_t)15, (size_t)16, (size_t)1000,
                            (size_t)65536}) {
            Outcome pieces = DecodeInPieces(streams[i], size);
            ASSERT_TRUE(pieces == whole) << "stream " << i << ", pieces of " << size << "\npieces: "
                                         << Describe(pieces) << "\nwhole: " << Describe(whole);
        }
    }
}

// ---------------------------------------------------------------------------
// The model as a control on damaged data

TEST(Inflate, MatchesTheModelOnEveryTruncation)
{
    std::mt19937 rng(9);
    for (int kind = 0; kind < 4; kind++)
        for (int strategy : {Z_DEFAULT_STRATEGY, Z_FIXED}) {
            Bytes data = Sample(rng, 3000, kind);
            Bytes z = RawDeflate(data, 6, 15, 8, strategy);
            z.push_back(0x55);                              // bytes after the final block are ignored
            for (size_t n = 0; n <= z.size(); n++) {
                Bytes cut(z.begin(), z.begin() + n);
                SCOPED_TRACE(n);
                ExpectSameAsModel(cut);
                if (HasFatalFailure())
                    return;
            }
        }
}

TEST(Inflate, MatchesTheModelOnDamagedStreams)
{
    std::mt19937 rng(77);
    for (int round = 0; round < 3000; round++) {
        Bytes data = Sample(rng, 1 + rng() % (round % 10 == 0 ? 80000 : 3000), round % 5);
        Bytes z = RawDeflate(data, 1 + round % 9, 15, 8, round % 7 == 0 ? Z_FIXED : Z_DEFAULT_STRATEGY);
        int flips = 1 + rng() % 4;
        for (int i = 0; i < flips; i++) {
            size_t at = rng() % (z.size() < 64 || rng() % 2 ? z.size() : 64);   // headers are most fragile
            z[at] ^= (uint8_t)(1u << (rng() % 8));
        }
        if (rng() % 3 == 0)
            z.resize(rng() % (z.size() + 1));
        SCOPED_TRACE(round);
        int failAt = round % 5 == 0 ? 1 + rng() % 3 : 0;
        for (int loop : FastLoops()) {
            ExpectSameAsModel(z, failAt, round % 2 ? INFLATE_STOPPED : INFLATE_WRITE_FAILED, loop);
            if (HasFatalFailure())
                return;
        }
    }
}

TEST(Inflate, MatchesTheModelOnRandomBytes)
{
    std::mt19937 rng(3);
    int decoded = 0;
    for (int round = 0; round < 20000; round++) {
        Bytes z(1 + rng() % 200);
        for (auto &b : z)
            b = (uint8_t)rng();
        // Bias toward dynamic and fixed blocks, final and not.
        z[0] = (uint8_t)((z[0] & ~6) | (round % 3 == 0 ? 2 : 4));
        Outcome model = DecodeModel(z);
        Outcome ours = DecodeOurs(z);
        ASSERT_TRUE(ours == model) << "round " << round << " ours: " << Describe(ours) << " model: " << Describe(model);
        decoded += model.result == 0;
    }
    EXPECT_GT(decoded, 0);
}

}  // namespace
