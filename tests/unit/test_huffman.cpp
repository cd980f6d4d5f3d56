// Huffman tables: the shapes the decoder's input-end behaviour depends on
// (widths, sub-tables, the end-of-block rule, the one-bit-wider quirk), the
// results, and every entry against the plain model in inflate_reference.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "inflate/huffman.h"
#include "inflate_reference.h"
#include "port/native/port_native.h"

namespace {

// The tables reachable from a first-level table, as (first entry, entries),
// in block order.
void CollectTables(const HuffmanEntry *root, uint32_t offset, uint32_t width,
                   std::vector<std::pair<uint32_t, uint32_t>> *tables)
{
    tables->push_back({offset, 1u << width});
    for (uint32_t i = 0; i < (1u << width); i++) {
        HuffmanEntry e = root[offset + i];
        if (e.op > HUFF_LINK_BASE && e.op != HUFF_INVALID) {
            uint32_t sub = (uint32_t)(HuffmanSubTable(root, e) - root);
            CollectTables(root, sub, e.op - HUFF_LINK_BASE, tables);
        }
    }
}

struct Shape {
    int result;
    uint32_t width;
    std::vector<uint32_t> sizes;    // entries of each table, in block order
};

Shape BuildShape(const std::vector<uint8_t> &lengths, uint32_t simple, uint32_t width,
                 const uint16_t *bases = 0, const uint16_t *extra = 0)
{
    Shape shape;
    HuffmanEntry *table = 0;
    shape.width = width;
    shape.result = BuildHuffmanTable(lengths.data(), (uint32_t)lengths.size(), simple, bases, extra, &table, &shape.width);
    if (table) {
        std::vector<std::pair<uint32_t, uint32_t>> tables;
        CollectTables(table, 0, shape.width, &tables);
        std::sort(tables.begin(), tables.end());
        uint32_t next = 0;
        for (auto &t : tables) {
            EXPECT_EQ(t.first, next) << "tables tile the block";
            next = t.first + t.second;
            shape.sizes.push_back(t.second);
        }
        FreeHuffmanTable(table);
    }
    return shape;
}

std::vector<uint8_t> Repeat(std::initializer_list<std::pair<int, int>> runs)
{
    std::vector<uint8_t> v;
    for (auto &r : runs)
        v.insert(v.end(), r.first, (uint8_t)r.second);
    return v;
}

struct ShapeCase {
    const char *name;
    std::vector<uint8_t> lengths;
    uint32_t simple, width;
    int result;
    uint32_t widthOut;
    std::vector<uint32_t> sizes;
};

TEST(Huffman, TableShapes)
{
    const ShapeCase cases[] = {
        {"all zero", {0, 0, 0}, 3, 7, 0, 0, {}},
        {"one code of one bit", {1}, 1, 7, 0, 1, {2}},
        {"two codes of one bit", {1, 1}, 2, 7, 0, 1, {2}},
        {"three codes of one bit", {1, 1, 1}, 3, 7, 2, 0, {}},
        {"incomplete 1,2", {1, 2}, 2, 7, 1, 2, {4}},
        {"incomplete 3,3,3", {3, 3, 3}, 3, 7, 1, 3, {8}},
        {"complete 1,2,3,3", {1, 2, 3, 3}, 4, 7, 0, 3, {8}},
        {"1,2,3,3 asked at 1 ends a bit wider", {1, 2, 3, 3}, 4, 1, 0, 2, {4, 2}},
        {"2,2,2,3,4,4 asked at 2 ends a bit wider", {2, 2, 2, 3, 4, 4}, 6, 2, 0, 3, {8, 2}},
        {"2,2,2,3,4,4 asked at 9", {2, 2, 2, 3, 4, 4}, 6, 9, 0, 4, {16}},
        {"fixed distance code", Repeat({{30, 5}}), 0, 5, 1, 5, {32}},
    };
    for (const ShapeCase &c : cases) {
        SCOPED_TRACE(c.name);
        static const uint16_t zeros[32] = {0};
        Shape s = BuildShape(c.lengths, c.simple, c.width, zeros, zeros);
        EXPECT_EQ(s.result, c.result);
        if (c.result < 2) {
            EXPECT_EQ(s.width, c.widthOut);
            EXPECT_EQ(s.sizes, c.sizes);
        }
    }
}

TEST(Huffman, FixedLiteralLengthTable)
{
    std::vector<uint8_t> lengths = Repeat({{144, 8}, {112, 9}, {24, 7}, {8, 8}});
    HuffmanEntry *table = 0;
    uint32_t width = 7;
    std::vector<uint16_t> bases(31, 0), extra(31, 0);
    extra[29] = extra[30] = HUFF_INVALID;
    ASSERT_EQ(BuildHuffmanTable(lengths.data(), 288, 257, bases.data(), extra.data(), &table, &width), 0);
    EXPECT_EQ(width, 7u);
    // 0000000 is the end-of-block code, read in full at the first level.
    EXPECT_EQ(table[0].op, HUFF_END_OF_BLOCK);
    EXPECT_EQ(table[0].bits, 7);
    EXPECT_EQ(table[0].value, 256);
    // Literal 0 is 00110000: first-level pattern 0001100, then one more bit.
    HuffmanEntry link = table[0x0C];
    EXPECT_EQ(link.op, HUFF_LINK_BASE + 1);
    EXPECT_EQ(link.bits, 7);
    HuffmanEntry lit0 = HuffmanSubTable(table, link)[0];
    EXPECT_EQ(lit0.op, HUFF_LITERAL);
    EXPECT_EQ(lit0.bits, 1);
    EXPECT_EQ(lit0.value, 0);
    // Symbol 287 (11000111) is a real code whose extra-bits entry marks it invalid.
    HuffmanEntry link287 = table[0x63];   // 1100011 reversed
    HuffmanEntry s287 = HuffmanSubTable(table, link287)[1];
    EXPECT_EQ(s287.op, HUFF_INVALID);
    FreeHuffmanTable(table);

    Shape s = BuildShape(lengths, 257, 7, bases.data(), extra.data());
    // 152 codes of 8 bits, two per 7-bit prefix: 76 tables of 2 entries;
    // 112 codes of 9 bits, four per prefix: 28 tables of 4.
    ASSERT_EQ(s.sizes.size(), 1u + 76 + 28);
    EXPECT_EQ(s.sizes[0], 128u);
}

TEST(Huffman, EntriesOfSmallCodes)
{
    // Lengths {1}: the single code 0 at index 0, the dummy pattern 1 invalid
    // and repeating the real code's value.
    uint8_t one[] = {1};
    HuffmanEntry *t = 0;
    uint32_t width = 7;
    ASSERT_EQ(BuildHuffmanTable(one, 1, 1, 0, 0, &t, &width), 0);
    EXPECT_EQ(t[0].op, HUFF_LITERAL);
    EXPECT_EQ(t[0].bits, 1);
    EXPECT_EQ(t[1].op, HUFF_INVALID);
    EXPECT_EQ(t[1].value, 0);
    FreeHuffmanTable(t);

    // Lengths 2,1,3,3 for symbols A..D: codes B=0, A=10, C=110, D=111, read
    // first bit first, so index bit 0 is the first bit of the code.
    uint8_t four[] = {2, 1, 3, 3};
    width = 3;
    ASSERT_EQ(BuildHuffmanTable(four, 4, 4, 0, 0, &t, &width), 0);
    const int expect[8] = {1, 0, 1, 2, 1, 0, 1, 3};   // index = reversed code bits
    const int bits[4] = {2, 1, 3, 3};
    for (int i = 0; i < 8; i++) {
        EXPECT_EQ(t[i].value, expect[i]) << i;
        EXPECT_EQ(t[i].bits, bits[expect[i]]) << i;
    }
    FreeHuffmanTable(t);
}

TEST(Huffman, EndOfBlockCodeEndsItsTable)
{
    // Symbol 256 with a 7-bit code; everything else 9 or 10 bits.
    std::vector<uint8_t> lengths(288, 0);
    for (int s = 0; s < 256; s++)
        lengths[s] = 9;
    lengths[256] = 7;
    for (int s = 257; s < 259; s++)
        lengths[s] = 8;
    std::vector<uint16_t> zeros(31, 0);
    HuffmanEntry *t = 0;
    uint32_t width = 9;
    int r = BuildHuffmanTable(lengths.data(), 288, 257, zeros.data(), zeros.data(), &t, &width);
    ASSERT_LE(r, 1);
    EXPECT_LE(width, 7u);
    FreeHuffmanTable(t);
}

TEST(Huffman, OversubscribedAllocatesNothing)
{
    int before = PortNativeLiveBlocks();
    uint8_t lengths[] = {1, 1, 2};
    HuffmanEntry sentinel, *t = &sentinel;
    uint32_t width = 7;
    EXPECT_EQ(BuildHuffmanTable(lengths, 3, 3, 0, 0, &t, &width), 2);
    EXPECT_EQ(t, &sentinel) << "the handle is left unchanged";
    EXPECT_EQ(PortNativeLiveBlocks(), before);
}

TEST(Huffman, FailedAllocationLeaksNothing)
{
    int before = PortNativeLiveBlocks();
    std::vector<uint8_t> lengths = Repeat({{144, 8}, {112, 9}, {24, 7}, {8, 8}});
    std::vector<uint16_t> zeros(31, 0);
    HuffmanEntry *t = 0;
    uint32_t width = 7;
    PortNativeFailAllocation(1);
    EXPECT_EQ(BuildHuffmanTable(lengths.data(), 288, 257, zeros.data(), zeros.data(), &t, &width), 3);
    PortNativeFailAllocation(0);
    EXPECT_EQ(PortNativeLiveBlocks(), before);
    FreeHuffmanTable(0);   // a null handle does nothing
    EXPECT_EQ(PortNativeLiveBlocks(), before);
}

// Every entry of ours against the model's, through the links.  The value of
// an invalid entry is compared only where the model's previous entry was a
// code (after a link the model's value field is not a symbol).
void ExpectSameTables(const HuffmanEntry *root, uint32_t offset, uint32_t width, const reference::Entry *ref,
                      bool valuesOfInvalid)
{
    for (uint32_t i = 0; i < (1u << width); i++) {
        HuffmanEntry e = root[offset + i];
        const reference::Entry &r = ref[i];
        ASSERT_EQ(e.op, r.op) << "index " << i;
        ASSERT_EQ(e.bits, r.bits) << "index " << i;
        if (e.op > HUFF_LINK_BASE && e.op != HUFF_INVALID)
            ExpectSameTables(root, (uint32_t)(HuffmanSubTable(root, e) - root), e.op - HUFF_LINK_BASE, r.sub,
                             valuesOfInvalid);
        else if (e.op != HUFF_INVALID || valuesOfInvalid)
            ASSERT_EQ(e.value, r.value) << "index " << i;
    }
}

void CompareWithModel(const std::vector<uint8_t> &lengths, uint32_t simple, uint32_t width)
{
    static const uint16_t bases[32] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
                                       35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0, 1, 2};
    static const uint16_t extra[32] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                       3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99, 13};
    HuffmanEntry *ours = 0;
    reference::Entry *ref = 0;
    reference::BuildStats stats;
    uint32_t ourWidth = width, refWidth = width;
    int n = (int)lengths.size();
    int r = BuildHuffmanTable(lengths.data(), n, simple, bases, extra, &ours, &ourWidth);
    int rr = reference::BuildTable(lengths.data(), n, simple, bases, extra, &ref, &refWidth, &stats);
    ASSERT_EQ(r, rr);
    if (r >= 2)
        return;
    ASSERT_EQ(ourWidth, refWidth);
    ASSERT_EQ(ours == 0, ref == 0);
    if (ours) {
        Shape s = BuildShape(lengths, simple, width, bases, extra);
        EXPECT_EQ(s.sizes, stats.tableSizes) << "same tables in the same order";
        bool linked = stats.tableSizes.size() > 1;
        ExpectSameTables(ours, 0, ourWidth, ref, !linked);
    }
    FreeHuffmanTable(ours);
    reference::FreeTable(ref);
}

TEST(Huffman, MatchesTheModelOnRandomCodes)
{
    std::mt19937 rng(1);
    for (int round = 0; round < 3000; round++) {
        uint32_t count = 1 + rng() % (round % 3 == 0 ? 288 : 32);
        uint32_t maxLen = 1 + rng() % 15;
        uint32_t density = 1 + rng() % 4;
        std::vector<uint8_t> lengths(count);
        for (auto &l : lengths)
            l = rng() % density == 0 ? (uint8_t)(1 + rng() % maxLen) : 0;
        // Most rounds: a complete code, by shortening lengths until the
        // Kraft sum reaches one.
        if (round % 4 != 0) {
            for (int step = 0; step < 1000; step++) {
                double sum = 0;
                for (auto l : lengths)
                    if (l)
                        sum += 1.0 / (1u << l);
                if (sum >= 1.0)
                    break;
                uint8_t &l = lengths[rng() % count];
                if (l > 1)
                    l--;
                else if (l == 0)
                    l = (uint8_t)maxLen;
            }
        }
        uint32_t simple = count > 257 ? 257 : rng() % 2 ? count : 0;
        if (count > 32 && simple == 0)
            simple = count;
        uint32_t width = 1 + rng() % 12;
        SCOPED_TRACE(round);
        CompareWithModel(lengths, simple, width);
        if (HasFatalFailure())
            return;
    }
}

TEST(Huffman, LargestTablesStillLink)
{
    // A 15-bit first level (the quirk on a 14-bit code) over 32766 two-entry
    // sub-tables: 98300 entries, the most the pair offsets ever have to reach.
    std::vector<uint8_t> lengths = {0, 0, 16, 16, 14, 0, 0, 16, 16, 16, 16, 0, 16, 0, 16, 0, 16, 16, 16, 0};
    CompareWithModel(lengths, 20, 8);
    Shape s = BuildShape(lengths, 20, 8);
    EXPECT_EQ(s.width, 15u);
    uint32_t total = 0;
    for (uint32_t n : s.sizes)
        total += n;
    EXPECT_EQ(total, 98300u);

    // One short code and one 15-bit code: thousands of dummy codes in
    // sub-tables; deep chains of one-bit tables.
    CompareWithModel({1, 15}, 2, 6);
    CompareWithModel({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 16}, 17, 1);
}

}  // namespace
