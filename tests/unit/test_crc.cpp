// CRC-32: the sliced loop against the format's check value, the byte-table
// definition and zlib, over every split and alignment its word loop could get
// wrong.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "extract/crc.h"

namespace {

std::vector<uint32_t> Table()
{
    std::vector<uint32_t> table(CRC_TABLE_WORDS);
    CrcInit(table.data());
    return table;
}

TEST(Crc, CheckValues)
{
    std::vector<uint32_t> t = Table();
    const uint8_t digits[] = "123456789";
    EXPECT_EQ(CrcUpdate(t.data(), 0, digits, 9), 0xCBF43926u);
    EXPECT_EQ(CrcUpdate(t.data(), 0, digits, 0), 0u);
    EXPECT_EQ(CrcUpdate(t.data(), 0x12345678u, digits, 0), 0x12345678u) << "a count of 0 changes nothing";
    const uint8_t zeros[32] = {0};
    EXPECT_EQ(CrcUpdate(t.data(), 0, zeros, 32), 0x190A55ADu);
}

TEST(Crc, FirstTableIsTheByteTable)
{
    std::vector<uint32_t> t = Table();
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t reg = i;
        for (int k = 0; k < 8; k++)
            reg = (reg >> 1) ^ ((reg & 1) ? 0xEDB88320u : 0);
        ASSERT_EQ(t[i], reg) << i;
    }
}

TEST(Crc, MatchesZlibAtEveryLengthAndAlignment)
{
    std::vector<uint32_t> t = Table();
    std::mt19937 rng(7);
    std::vector<uint8_t> data(4096 + 16);
    for (auto &b : data)
        b = (uint8_t)rng();
    for (size_t offset = 0; offset < 8; offset++)
        for (size_t len = 0; len < 300; len++)
            ASSERT_EQ(CrcUpdate(t.data(), 0, data.data() + offset, len),
                      crc32(0, data.data() + offset, (uInt)len)) << offset << " " << len;
    EXPECT_EQ(CrcUpdate(t.data(), 0, data.data() + 3, 4096), crc32(0, data.data() + 3, 4096));
}

TEST(Crc, ChainedPiecesGiveTheWhole)
{
    std::vector<uint32_t> t = Table();
    std::vector<uint8_t> data(300);
    std::mt19937 rng(11);
    for (auto &b : data)
        b = (uint8_t)rng();
    uint32_t whole = CrcUpdate(t.data(), 0, data.data(), data.size());
    for (size_t a = 0; a <= data.size(); a += 7)
        for (size_t b = a; b <= data.size(); b += 13) {
            uint32_t c = CrcUpdate(t.data(), 0, data.data(), a);
            c = CrcUpdate(t.data(), c, data.data() + a, b - a);
            c = CrcUpdate(t.data(), c, data.data() + b, data.size() - b);
            ASSERT_EQ(c, whole) << a << " " << b;
        }
}

}  // namespace
