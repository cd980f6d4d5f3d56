// The characters a shown name must not hide: each becomes '?', everything
// else (letters of every script, joiners' neighbours, emoji) stays.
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

}  // namespace
