// Command-line tokens: quoting, separators and the 260-character cut, with
// the token in an exact 261-byte heap buffer so an overrun is caught.
#include "util/tokens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

struct TokenCase {
    std::string text;
    std::string token;
    size_t restOffset;   // where `rest` must point in `text`
};

void CheckToken(const TokenCase &c)
{
    std::unique_ptr<char[]> token(new char[TOKEN_MAX + 1]);
    std::memset(token.get(), 0xA5, TOKEN_MAX + 1);
    const char *rest = nullptr;
    int count = ParseToken(token.get(), &rest, c.text.c_str());
    EXPECT_EQ(count, (int)c.token.size()) << c.text;
    EXPECT_EQ(token.get(), c.token) << c.text;
    EXPECT_EQ(rest, c.text.c_str() + c.restOffset) << c.text;
}

TEST(TokenParse, SeparatorsAndQuotes)
{
    const TokenCase cases[] = {
        {"", "", 0},
        {" \t \t", "", 4},
        {"setup.exe", "setup.exe", 9},
        {"  \tsetup.exe \t -s", "setup.exe", 15},
        {"a b", "a", 2},
        {"a\tb  c", "a", 2},
        {"\"C:\\Program Files\\x.exe\" \t-s arg", "C:\\Program Files\\x.exe", 26},
        {"\"x y\"z", "x y", 5},                  // rest starts right after the closing quote
        {"\"a \tb", "a \tb", 5},                 // no closing quote: to the end
        {"\"\" rest", "", 3},                    // two quotes: an empty token
        {"\"\"", "", 2},
        {"\"", "", 1},
        {"ab\"c d", "ab\"c", 5},                 // a quote inside a plain token is ordinary
        {"-s\r\n", "-s\r\n", 4},                 // only blanks and tabs separate
    };
    for (const TokenCase &c : cases)
        CheckToken(c);
}

TEST(TokenParse, CutAt260Characters)
{
    const std::string first(TOKEN_MAX, 'a');
    const std::string tail(40, 'b');
    const TokenCase cases[] = {
        {first + tail, first, TOKEN_MAX},                                     // plain: rest at the 261st
        {first + " x", first, TOKEN_MAX + 1},
        {"\"" + first + tail + "\" x", first, TOKEN_MAX + 1},                // quoted: the tail and its quote stay
        {"\"" + first + "\" x", first, TOKEN_MAX + 3},                       // closing quote at once: stepped over
        {"\"" + first + " x\"", first, TOKEN_MAX + 2},                       // blank after the cut is skipped
        {"\"" + first, first, TOKEN_MAX + 1},
        {std::string(TOKEN_MAX - 1, 'a'), std::string(TOKEN_MAX - 1, 'a'), TOKEN_MAX - 1},
    };
    for (const TokenCase &c : cases)
        CheckToken(c);
}

// The options after the program's name on the process command line, for a
// running image named Setup.exe.
TEST(ProgramName, OptionsAfterTheName)
{
    struct Case {
        std::string line;
        std::string options;
    } cases[] = {
        {"", ""},
        {"setup.exe", ""},
        {"setup.exe -s", "-s"},
        {"  setup.exe \t -sXYZ", "-sXYZ"},
        {"\"C:\\Program Files\\x\\setup.exe\" -s", "-s"},
        {"\"C:\\a b\\setup.exe\"-s", "-s"},                                // right after the closing quote
        {"\"C:\\no close -s", ""},
        // Unquoted with blanks: followed on to the image's name.
        {"C:\\Program Files\\x\\setup.exe -s", "-s"},
        {"C:\\Program Files\\x\\setup.exe", ""},
        {"C:\\Program  Files \\x\\setup.exe  \t -s", "-s"},                // blanks doubled and before a separator
        {"C:\\My Files\\SETUP.EXE /x", "/x"},                              // case of ASCII letters aside
        {"C:\\My Files\\setup -s", "-s"},                                  // without its .exe
        {"My Files/setup.exe -s", "-s"},                                    // relative, forward slash
        {"D:setup -s", "-s"},                                               // drive-relative
        {"C:\\a setup.exe\\setup.exe -s", "-s"},                             // a component that only ends in the name
        {"C:\\x\\mysetup.exe -s", "-s"},                                     // no match: the first blank ends it
        {"C:\\Program Files\\x\\other.exe -s", "Files\\x\\other.exe -s"},     // no match: as before
        {"setup.exe -s setup.exe", "-s setup.exe"},                          // the first end that matches
        {"other.exe -s setup.exe", "-s setup.exe"},                          // after a blank, the name is no component
        {"setup.exe /s", "/s"},
        {"setup -S", "-S"},
        {"setup.exe\t-s", "-s"},
    };
    for (const Case &c : cases) {
        const char *options = SkipProgramName(c.line.c_str(), "Setup.exe");
        EXPECT_EQ(std::string(options), c.options) << c.line;
        EXPECT_TRUE(options >= c.line.c_str() && options <= c.line.c_str() + c.line.size()) << c.line;
    }
    // An image named otherwise than .exe is matched whole only.
    std::string line = "C:\\My Files\\tool.com -s";
    EXPECT_STREQ(SkipProgramName(line.c_str(), "tool.com"), "-s");
    line = "C:\\My Files\\tool -s";
    EXPECT_STREQ(SkipProgramName(line.c_str(), "tool.com"), "Files\\tool -s");
    EXPECT_STREQ(SkipProgramName("a b c", ""), "b c") << "no image name: the first blank";
}

}  // namespace
