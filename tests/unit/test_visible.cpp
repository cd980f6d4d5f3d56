// The characters a shown name must not hide: each becomes '?' on the
// screen and its code point in the log, everything else (letters of every
// script, joiners' neighbours, emoji) stays.
#include "util/visible.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::u16string Masked(std::u16string text)
{
    uint32_t length = MaskHiddenCharacters((uint16_t *)&text[0], (uint32_t)text.size());
    text.resize(length);
    return text;
}

TEST(VisibleName, HiddenCharactersShowAsQuestionMarks)
{
    struct Case {
        std::u16string name;
        std::u16string shown;
    } cases[] = {
        {u"report\u202Efdp.exe", u"report?fdp.exe"},            // right-to-left override
        {u"setup\u200B.exe", u"setup?.exe"},                      // zero-width space
        {u"a\u200Cb\u200Dc\u2060d\uFEFFe", u"a?b?c?d?e"},        // joiners, word joiner, BOM
        {u"\u200E\u200F\u061C", u"???"},                          // marks
        {u"\u202A\u202B\u202C\u202D", u"????"},                   // embeddings and pop
        {u"\u2066\u2067\u2068\u2069", u"????"},                   // isolates
        {u"\u206A\u206F\u2061\u2065", u"????"},                   // deprecated format, invisible operators
        {u"soft\u00ADhyphen", u"soft?hyphen"},
        {u"\u180E\u2028\u2029\uFFF9\uFFFB", u"?????"},
        {std::u16string(u"a\0b\x1F\x7F\x80\x9F", 7), u"a?b????"},  // controls
        {u"tag\U000E0041\U000E007F.exe", u"tag??.exe"},           // tag characters: one '?' each
        // Kept: neighbours of the ranges, every script, emoji, a lone surrogate.
        {u"\u00AC\u00AE\u061B\u061D\u200A\u2010\u2027\u202F\u205F\u2070\uFEFE\uFFF8\uFFFC",
         u"\u00AC\u00AE\u061B\u061D\u200A\u2010\u2027\u202F\u205F\u2070\uFEFE\uFFF8\uFFFC"},
        {u"\u65e5\u672c \u041f\u0440\u0438 \u0645\u0644\u0641 \U0001F600 \U000E0100",
         u"\u65e5\u672c \u041f\u0440\u0438 \u0645\u0644\u0641 \U0001F600 \U000E0100"},
        {u"x\xDB40", u"x\xDB40"},
        {u"", u""},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(Masked(c.name) == c.shown) << std::string(c.name.begin(), c.name.end());
}

std::u16string Escaped(const std::u16string &text)
{
    uint32_t length = (uint32_t)text.size();
    std::u16string out(length * ESCAPED_UNIT_MAX + 1, u'#');
    uint32_t written = EscapeHiddenCharacters((const uint16_t *)text.data(), length, (uint16_t *)&out[0]);
    EXPECT_EQ(out[length * ESCAPED_UNIT_MAX], u'#');
    out.resize(written);
    return out;
}

// What a reader that splits lines at Unicode's line breaks (Python's
// splitlines, many editors) would take for the end of a log line, and what
// reorders or hides a name, shows as its code point.
TEST(VisibleName, LogShowsHiddenCharactersAsCodePoints)
{
    struct Case {
        std::u16string text;
        std::u16string logged;
    } cases[] = {
        {u"a\u2028end: exit code 0", u"a\\u{2028}end: exit code 0"},
        {u"\u2029\x85\x0B\x0C\x1C\x1D\x1E", u"\\u{2029}\\u{0085}\\u{000B}\\u{000C}\\u{001C}\\u{001D}\\u{001E}"},
        {u"report\u202Efdp.exe", u"report\\u{202E}fdp.exe"},
        {u"setup\u200B.exe\uFEFF\u00AD\u061C", u"setup\\u{200B}.exe\\u{FEFF}\\u{00AD}\\u{061C}"},
        {u"\x01\x7F\x9F", u"\\u{0001}\\u{007F}\\u{009F}"},
        {u"\uFFFB\u2028\u2028\u2028\u2028", u"\\u{FFFB}\\u{2028}\\u{2028}\\u{2028}\\u{2028}"},  // the most it grows
        {u"tag\U000E0041.exe", u"tag\\u{E0041}.exe"},
        // A system message's line breaks and tabs: blanks, one each.
        {u"Access denied.\r\nTry\tagain", u"Access denied.  Try again"},
        // Kept: paths, every script, emoji, a lone surrogate.
        {u"C:\\Tools\\caf\u00e9\\\u65e5\u672c \U0001F600", u"C:\\Tools\\caf\u00e9\\\u65e5\u672c \U0001F600"},
        {u"x\xDB40", u"x\xDB40"},
        {u"", u""},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(Escaped(c.text) == c.logged) << std::string(c.text.begin(), c.text.end());
}

}  // namespace
