// The image checks on small crafted executables: where the appended data
// starts for PE32 and PE32+, and every way a header can be refused.
#include <gtest/gtest.h>
#include <string.h>
#include <vector>

#include "archive/sfxheader.h"

namespace {

typedef std::vector<uint8_t> Bytes;

void Put16(Bytes &b, size_t at, uint32_t v) { b[at] = (uint8_t)v; b[at + 1] = (uint8_t)(v >> 8); }
void Put32(Bytes &b, size_t at, uint32_t v) { Put16(b, at, v & 0xFFFF); Put16(b, at + 2, v >> 16); }

// A stub image: headers of `headerSize` bytes, then sections of the given raw
// sizes back to back.  PE32+ when `plus`.
Bytes MakeImage(bool plus, std::vector<uint32_t> sections, uint32_t headerSize = 0x200, uint32_t rvaCount = 16)
{
    uint32_t total = headerSize;
    for (uint32_t s : sections)
        total += s;
    Bytes b(total, 0);
    Put16(b, 0, 0x5A4D);
    Put32(b, 60, 0x80);
    Put32(b, 0x80, 0x00004550);
    size_t coff = 0x84, opt = coff + 20;
    Put16(b, coff + 2, (uint32_t)sections.size());
    Put16(b, opt, plus ? 0x20B : 0x10B);
    Put32(b, opt + 60, headerSize);
    Put32(b, opt + (plus ? 108 : 92), rvaCount);
    size_t table = opt + (plus ? 112 : 96) + 8 * rvaCount;
    for (size_t i = 0; i < sections.size(); i++)
        Put32(b, table + 40 * i + 16, sections[i]);
    return b;
}

// Appends a header whose texts follow its fixed part, and an empty ZIP (just
// the end record).  Returns the header's offset.
size_t AppendHeader(Bytes &b, const char *title = "Title", uint32_t flags = 0)
{
    size_t h = b.size();
    b.resize(h + 48, 0);
    Put32(b, h + 0, SFX_MAGIC);
    Put32(b, h + 8, flags);
    b.push_back(0);                                  // command text at 48: empty
    size_t text = b.size() - h;
    b.insert(b.end(), title, title + strlen(title) + 1);
    for (int field : {22, 24, 26, 28, 30, 34, 40, 42})
        Put16(b, h + field, field == 24 ? (uint32_t)text : 48);
    Put32(b, h + 36, (uint32_t)-1);                  // no prompt
    uint32_t archive = (uint32_t)(b.size() - h);
    Put32(b, h + 4, archive);
    Put32(b, h + 12, 0);
    b.resize(b.size() + 22, 0);
    Put32(b, h + archive, 0x06054b50);
    return h;
}

int Check(const Bytes &b, const uint8_t **header = nullptr)
{
    const uint8_t *h = nullptr;
    int r = CheckSfxImage(b.data(), (uint32_t)b.size(), (uint32_t)b.size(), &h);
    if (header)
        *header = h;
    return r;
}

TEST(SfxHeaderOverlay, SumsHeadersAndRawSizesForBothLayouts)
{
    for (bool plus : {false, true}) {
        Bytes b = MakeImage(plus, {0x400, 0x200, 0x600});
        uint32_t start = 0;
        ASSERT_EQ(FindOverlayStart(b.data(), (uint32_t)b.size(), &start), SFXCHECK_OK) << plus;
        EXPECT_EQ(start, 0x200u + 0x400 + 0x200 + 0x600) << plus;
        // The data directories' count moves the section table.
        Bytes few = MakeImage(plus, {0x100}, 0x200, 2);
        ASSERT_EQ(FindOverlayStart(few.data(), (uint32_t)few.size(), &start), SFXCHECK_OK);
        EXPECT_EQ(start, 0x300u);
    }
    Bytes none = MakeImage(false, {});
    uint32_t start = 0;
    ASSERT_EQ(FindOverlayStart(none.data(), (uint32_t)none.size(), &start), SFXCHECK_OK);
    EXPECT_EQ(start, 0x200u);
}

TEST(SfxHeaderOverlay, RefusesDamagedImages)
{
    Bytes good = MakeImage(false, {0x200});
    uint32_t start;
    struct Case { const char *what; Bytes image; int expected; } cases[] = {
        {"empty file", Bytes(), SFXCHECK_NO_MZ},
        {"one byte", Bytes(1, 'M'), SFXCHECK_NO_MZ},
        {"no MZ", [&] { Bytes b = good; b[0] = 'Z'; return b; }(), SFXCHECK_NO_MZ},
        {"no e_lfanew", Bytes(good.begin(), good.begin() + 40), SFXCHECK_NO_PE},
        {"e_lfanew past the end", [&] { Bytes b = good; Put32(b, 60, 0xFFFFFFF0); return b; }(), SFXCHECK_NO_PE},
        {"no PE signature", [&] { Bytes b = good; b[0x81] = 'X'; return b; }(), SFXCHECK_NO_PE},
        {"cut in the optional header", Bytes(good.begin(), good.begin() + 0x90), SFXCHECK_INCOMPLETE},
        {"section table past the end", [&] { Bytes b = good; Put32(b, 0x84 + 20 + 92, 0x10000000); return b; }(),
         SFXCHECK_INCOMPLETE},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FindOverlayStart(c.image.data(), (uint32_t)c.image.size(), &start), c.expected) << c.what;
}

TEST(SfxHeaderCheck, AcceptsAValidImageAndFindsItsHeader)
{
    Bytes b = MakeImage(true, {0x200});
    size_t h = AppendHeader(b);
    const uint8_t *header;
    ASSERT_EQ(Check(b, &header), SFXCHECK_OK);
    EXPECT_EQ(header, b.data() + h);
    EXPECT_STREQ(GetHeaderText(b.data(), (uint32_t)b.size(), header, SFXH_TITLE), "Title");
}

TEST(SfxHeaderCheck, EndRecordBounds)
{
    Bytes b = MakeImage(false, {0x200});
    size_t h = AppendHeader(b);
    uint32_t archive = (uint32_t)(b.size() - 22 - h);
    // The record ending exactly at the end is accepted; one byte later is not.
    EXPECT_EQ(Check(b), SFXCHECK_OK);
    Put32(b, h + 12, 1);
    EXPECT_EQ(Check(b), SFXCHECK_INCOMPLETE);
    // Offsets that would wrap around 32 bits stay outside the file.
    Put32(b, h + 12, 0u - archive - (uint32_t)h);
    EXPECT_EQ(Check(b), SFXCHECK_INCOMPLETE);
}

TEST(SfxHeaderCheck, OnlyThePartInViewHoldsTheHeaderAndTexts)
{
    // The stub maps the file's first bytes for the image, the header and
    // its texts; the end record only has to lie in the file.
    Bytes b = MakeImage(false, {0x200});
    size_t h = AppendHeader(b, "A title");
    uint32_t file = (uint32_t)b.size();
    const uint8_t *header;
    uint32_t titleEnd = (uint32_t)(h + 49 + 8);              // command text 0, then "A title\0"
    EXPECT_EQ(CheckSfxImage(b.data(), titleEnd, file, &header), SFXCHECK_OK);
    EXPECT_EQ(CheckSfxImage(b.data(), titleEnd - 1, file, &header), SFXCHECK_INCOMPLETE) << "title cut by the view";
    EXPECT_EQ(CheckSfxImage(b.data(), (uint32_t)h + 47, file, &header), SFXCHECK_INCOMPLETE) << "header cut";
    EXPECT_EQ(CheckSfxImage(b.data(), titleEnd, titleEnd + 21, &header), SFXCHECK_INCOMPLETE) << "end record cut";
}

TEST(SfxHeaderCheck, RefusesMissingOrForeignHeaders)
{
    Bytes bare = MakeImage(false, {0x200});
    EXPECT_EQ(Check(bare), SFXCHECK_INCOMPLETE);            // nothing appended
    Bytes b = bare;
    size_t h = AppendHeader(b);
    b[h] ^= 0xFF;
    EXPECT_EQ(Check(b), SFXCHECK_NO_MAGIC);
    Bytes shortHeader(b.begin(), b.begin() + h + 47);
    shortHeader[h] ^= 0xFF;
    EXPECT_EQ(Check(shortHeader), SFXCHECK_INCOMPLETE);     // 47 bytes of header
}

TEST(SfxHeaderCheck, TextsMustLieInTheFileAndEndThere)
{
    Bytes b = MakeImage(false, {0x200});
    size_t h = AppendHeader(b);
    ASSERT_EQ(Check(b), SFXCHECK_OK);

    Bytes outside = b;
    Put16(outside, h + SFXH_DESCRIPTION, 0x7FFF);
    EXPECT_EQ(Check(outside), SFXCHECK_INCOMPLETE);

    Bytes before = b;
    Put16(before, h + SFXH_FOLDER, (uint32_t)(uint16_t)-(int)(h + 1));   // one byte before the file
    EXPECT_EQ(Check(before), SFXCHECK_INCOMPLETE);

    Bytes intoStub = b;
    Put16(intoStub, h + SFXH_FOLDER, (uint32_t)(uint16_t)-16);          // a zero inside the stub: fine
    EXPECT_EQ(Check(intoStub), SFXCHECK_OK);

    Bytes unterminated = b;
    unterminated.back() = 'x';          // the end record's last byte, now the only text byte left
    Put16(unterminated, h + SFXH_START_BUTTON, (uint32_t)(unterminated.size() - 1 - h));
    EXPECT_EQ(Check(unterminated), SFXCHECK_INCOMPLETE);
}

TEST(SfxHeaderCheck, OptionalTextsAreCheckedOnlyWhenUsed)
{
    Bytes b = MakeImage(false, {0x200});
    size_t h = AppendHeader(b);
    Put16(b, h + SFXH_PROMPT_TEXT, 0x7FFF);
    Put16(b, h + SFXH_BASE_SOURCE, 0x7FFF);
    EXPECT_EQ(Check(b), SFXCHECK_OK);                       // no prompt, current folder

    Bytes prompt = b;
    Put32(prompt, h + SFXH_PROMPT_KIND, (uint32_t)SFXP_AGREE);
    EXPECT_EQ(Check(prompt), SFXCHECK_INCOMPLETE);

    Bytes env = b;
    Put32(env, h + SFXH_FLAGS, SFXB_ENVIRONMENT);
    EXPECT_EQ(Check(env), SFXCHECK_INCOMPLETE);

    // A registry block needs its root key and both texts inside the file.
    Bytes reg = b;
    Put32(reg, h + SFXH_FLAGS, SFXB_REGISTRY);
    // "Titl" as the root key, "e" as the sub-key, the end record's "PK\5\6" as the value name.
    Put16(reg, h + SFXH_BASE_SOURCE, 49);
    EXPECT_EQ(Check(reg), SFXCHECK_OK);
    Put16(reg, h + SFXH_BASE_SOURCE, (uint32_t)(reg.size() - 3 - h));
    EXPECT_EQ(Check(reg), SFXCHECK_INCOMPLETE);

    // The root key inside the file, but a text of the block without its
    // terminator: the end record's last four bytes made text.
    for (int keyLength : {4, 0}) {
        Bytes open = reg;
        for (size_t i = open.size() - 4; i < open.size(); i++)
            open[i] = 'x';
        size_t block = open.size() - 4 - (keyLength ? 4 : 5);      // root key, then the key, then the value
        Put16(open, h + SFXH_BASE_SOURCE, (uint32_t)(block - h));
        EXPECT_EQ(Check(open), SFXCHECK_INCOMPLETE) << (keyLength ? "key" : "value name") << " runs out";
    }

    Bytes caption = b;
    Put32(caption, h + SFXH_PROMPT_KIND, (uint32_t)SFXP_OK);
    Put16(caption, h + SFXH_PROMPT_TEXT, 48);
    EXPECT_EQ(Check(caption), SFXCHECK_OK);
    Put16(caption, h + SFXH_PROMPT_CAPTION, 0x7FFF);
    EXPECT_EQ(Check(caption), SFXCHECK_INCOMPLETE);
}

TEST(SfxHeaderCheck, CommandTextMustEndInView)
{
    // Every other text on a zero inside the stub; the command text one byte
    // that the view ends behind.
    Bytes b = MakeImage(false, {0x200});
    size_t h = AppendHeader(b);
    for (int field : {SFXH_DESCRIPTION, SFXH_TITLE, SFXH_FOLDER, SFXH_ABOUT_TEXT, SFXH_START_BUTTON})
        Put16(b, h + field, (uint32_t)(uint16_t)-16);
    b[h + SFXH_COMMAND_TEXT] = 'x';
    uint32_t view = (uint32_t)(h + SFXH_COMMAND_TEXT + 1);
    const uint8_t *header;
    EXPECT_EQ(CheckSfxImage(b.data(), view, (uint32_t)b.size(), &header), SFXCHECK_OK);   // no command
    Put16(b, h + SFXH_HAS_COMMAND, 1);
    EXPECT_EQ(CheckSfxImage(b.data(), view, (uint32_t)b.size(), &header), SFXCHECK_INCOMPLETE);
    // The text goes on into "Title" and ends with it.
    EXPECT_EQ(CheckSfxImage(b.data(), view + 6, (uint32_t)b.size(), &header), SFXCHECK_OK);
}

}  // namespace
