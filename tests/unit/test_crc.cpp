// CRC-32: both paths (the sliced table loop and carry-less multiplication)
// against the format's check value, the byte-table definition, zlib and each
// other, over every split and alignment their word loops could get wrong.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "crc/crc.h"

namespace {

// Fills a table of CRC_TABLE_WORDS words for one path; every CrcUpdate below takes such a table.
std::vector<uint32_t> Table(uint32_t path)
{
    std::vector<uint32_t> table(CRC_TABLE_WORDS);
    CrcInitPath(table.data(), path);
    return table;
}

// The paths this machine can take: the table path always, the carry-less
// ones up to the best where the processor has them.
std::vector<uint32_t> Paths()
{
    // The carry-less paths are numbered upward from CRC_PATH_CARRYLESS, so each one up to
    // CrcBestPath is tested.
    std::vector<uint32_t> paths = {CRC_PATH_TABLE};
    for (uint32_t path = CRC_PATH_CARRYLESS; path <= CrcBestPath(); path++)
        paths.push_back(path);
    return paths;
}

TEST(Crc, CheckValues)
{
    for (uint32_t path : Paths()) {
        std::vector<uint32_t> t = Table(path);
        const uint8_t digits[] = "123456789";
        // 0xCBF43926 is the standard CRC-32 check value of the nine ASCII digits; a length of 0
        // returns the starting value unchanged.
        EXPECT_EQ(CrcUpdate(t.data(), 0, digits, 9), 0xCBF43926u);
        EXPECT_EQ(CrcUpdate(t.data(), 0, digits, 0), 0u);
        EXPECT_EQ(CrcUpdate(t.data(), 0x12345678u, digits, 0), 0x12345678u) << "a count of 0 changes nothing";
        const uint8_t zeros[128] = {0};
        EXPECT_EQ(CrcUpdate(t.data(), 0, zeros, 32), 0x190A55ADu);
        EXPECT_EQ(CrcUpdate(t.data(), 0, zeros, 128), 0xC2A8FA9Du) << path;
    }
}

TEST(Crc, InitChoosesTheBestPath)
{
    std::vector<uint32_t> best(CRC_TABLE_WORDS), chosen(CRC_TABLE_WORDS);
    CrcInitPath(best.data(), CrcBestPath());
    CrcInit(chosen.data());
    // The two whole tables must match word for word, not just the CRCs they give.
    EXPECT_TRUE(best == chosen);
    if (CrcBestPath() == CRC_PATH_TABLE)
        printf("note: this processor has no carry-less multiplication; only the table path was tested\n");
}

TEST(Crc, FirstTableIsTheByteTable)
{
    std::vector<uint32_t> t = Table(CRC_PATH_TABLE);
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t reg = i;
        for (int k = 0; k < 8; k++)
            reg = (reg >> 1) ^ ((reg & 1) ? 0xEDB88320u : 0);
        ASSERT_EQ(t[i], reg) << i;
    }
}

TEST(Crc, MatchesZlibAtEveryLengthAndAlignment)
{
    std::mt19937 rng(7);
    std::vector<uint8_t> data(4096 + 16);
    for (auto &b : data)
        b = (uint8_t)rng();
    for (uint32_t path : Paths()) {
        std::vector<uint32_t> t = Table(path);
        // Offsets 0-15 with lengths 0-299 put every start alignment against every tail a word loop
        // can leave.
        for (size_t offset = 0; offset < 16; offset++)
            for (size_t len = 0; len < 300; len++)
                ASSERT_EQ(CrcUpdate(t.data(), 0, data.data() + offset, len),
                          crc32(0, data.data() + offset, (uInt)len)) << path << " " << offset << " " << len;
        EXPECT_EQ(CrcUpdate(t.data(), 0, data.data() + 3, 4096), crc32(0, data.data() + 3, 4096));
        // A nonzero starting value checks continuing a CRC, not only starting one.
        EXPECT_EQ(CrcUpdate(t.data(), 0x89ABCDEFu, data.data() + 5, 4096), crc32(0x89ABCDEFu, data.data() + 5, 4096));
    }
}

TEST(Crc, PathsAgreeOnLongAndOddPieces)
{
    std::vector<uint32_t> table = Table(CRC_PATH_TABLE);
    std::mt19937 rng(5);
    std::vector<uint8_t> data(70000);
    for (auto &b : data)
        b = (uint8_t)rng();
    for (uint32_t path : Paths()) {
        std::vector<uint32_t> other = Table(path);
        // Lengths just below, at and above multiples of 64, plus 32 KiB and beyond, from an odd
        // start, each checked against the table path.
        for (size_t len : {63, 64, 65, 79, 80, 127, 128, 129, 191, 192, 32768, 32768 + 15, 69999})
            ASSERT_EQ(CrcUpdate(other.data(), 0, data.data() + 1, len), CrcUpdate(table.data(), 0, data.data() + 1, len))
                << path << " " << len;
        EXPECT_EQ(CrcUpdate(other.data(), 0, data.data(), data.size()), crc32(0, data.data(), (uInt)data.size()));
    }
}

TEST(Crc, ChainedPiecesGiveTheWhole)
{
    std::vector<uint8_t> data(300);
    std::mt19937 rng(11);
    for (auto &b : data)
        b = (uint8_t)rng();
    for (uint32_t path : Paths()) {
        std::vector<uint32_t> t = Table(path);
        uint32_t whole = CrcUpdate(t.data(), 0, data.data(), data.size());
        // Cuts at a (step 7) and b (step 13) split the data into three pieces, some empty (a 0, or
        // a equal to b); chaining each piece's CRC into the next must give the whole's.
        for (size_t a = 0; a <= data.size(); a += 7)
            for (size_t b = a; b <= data.size(); b += 13) {
                uint32_t c = CrcUpdate(t.data(), 0, data.data(), a);
                c = CrcUpdate(t.data(), c, data.data() + a, b - a);
                c = CrcUpdate(t.data(), c, data.data() + b, data.size() - b);
                ASSERT_EQ(c, whole) << path << " " << a << " " << b;
            }
    }
}

}  // namespace
