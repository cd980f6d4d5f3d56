// Decimal digits of 64-bit counts and thousands separators of every length
// the locale can report, including a failed query, in exact 52-byte buffers.
#include "util/numfmt.h"

#include "port/native/port_native.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>

namespace {

std::unique_ptr<char[]> MakeNumberBuffer()
{
    std::unique_ptr<char[]> buffer(new char[NUMBER_TEXT_SIZE]);
    std::memset(buffer.get(), 0xA5, NUMBER_TEXT_SIZE);
    return buffer;
}

struct DecimalCase { uint64_t value; const char *text; };

TEST(NumberDecimal, DigitsOfBothHalves)
{
    const DecimalCase cases[] = {
        {0, "0"},
        {7, "7"},
        {10, "10"},
        {1000000, "1000000"},
        {4294967295u, "4294967295"},
        {4294967296u, "4294967296"},           // low half zero
        {0x123456789ull, "4886718345"},
        {9223372036854775807ull, "9223372036854775807"},
        {18446744073709551615ull, "18446744073709551615"},
    };
    for (const DecimalCase &c : cases) {
        auto buffer = MakeNumberBuffer();
        Int64ToDecimal((uint32_t)c.value, (uint32_t)(c.value >> 32), buffer.get());
        EXPECT_STREQ(buffer.get(), c.text) << c.value;
    }
}

class NumberFormat : public ::testing::Test {
protected:
    void TearDown() override { PortNativeSetSeparator(","); }
};

struct FormatCase {
    uint64_t value;
    const char *separator;   // null: the locale query fails
    const char *text;
};

TEST_F(NumberFormat, GroupsOfThree)
{
    // Rows change the separator from one call to the next, so a value kept
    // from an earlier call would show.
    const FormatCase cases[] = {
        {0, ",", "0"},
        {0, nullptr, "0"},
        {999, ",", "999"},
        {1000, ",", "1,000"},
        {12345, ",", "12,345"},
        {123456, ".", "123.456"},
        {1234567, ",", "1,234,567"},
        {1234567, nullptr, "1 234 567"},
        {1234567, "", "1234567"},
        {1234567, "12345", "1 234 567"},          // needs 6 bytes: the query fails
        {12345, "''", "12''345"},
        {1234567, "\xA0", "1\xA0" "234\xA0" "567"},
        {4294967295u, ",", "4,294,967,295"},
        {4294967296u, ",", "4,294,967,296"},
        {9223372036854775807ull, ",", "9,223,372,036,854,775,807"},
        {9223372036854775807ull, "<-->", "9<-->223<-->372<-->036<-->854<-->775<-->807"},
        {18446744073709551615ull, "<-->", "18<-->446<-->744<-->073<-->709<-->551<-->615"},
    };
    for (const FormatCase &c : cases) {
        PortNativeSetSeparator(c.separator);
        auto buffer = MakeNumberBuffer();
        EXPECT_EQ(FormatNumber(buffer.get(), (uint32_t)c.value, (uint32_t)(c.value >> 32)), buffer.get());
        EXPECT_STREQ(buffer.get(), c.text) << c.value << " with " << (c.separator ? c.separator : "(failed)");
    }
}

}  // namespace
