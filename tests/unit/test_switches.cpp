// The switches on a distributable's command line, read from whole command
// lines as Windows hands them over: the program's name skipped for an image
// named Setup.exe, then the switches read in place from an exact heap copy,
// so a write past the text is caught.
#include "report/messages.h"
#include "util/switches.h"
#include "util/tokens.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <memory>
#include <string>

namespace {

// What a line must give; a value of "-" stands for null.
struct SwitchCase {
    const char *line;
    int result;
    const char *fault;
    const char *flags;      // letters of the true flags: ? s q x w
    int overwrite;
    const char *folder;
    const char *log;
};

std::string Text(const char *text)
{
    return text ? text : "-";
}

std::string Flags(const SwitchOptions &o)
{
    std::string flags;
    if (o.help)
        flags += '?';
    if (o.safeMode)
        flags += 's';
    if (o.quiet)
        flags += 'q';
    if (o.extractOnly)
        flags += 'x';
    if (o.wait)
        flags += 'w';
    return flags;
}

void Check(const SwitchCase &c)
{
    const char *options = SkipProgramName(c.line, "Setup.exe");
    size_t length = std::strlen(options);
    std::unique_ptr<char[]> text(new char[length + 1]);
    std::memcpy(text.get(), options, length + 1);
    SwitchOptions o;
    std::memset(&o, 0xA5, sizeof o);     // everything must be set, not left as found
    ParseSwitches(text.get(), &o);
    EXPECT_EQ(o.result, c.result) << c.line;
    EXPECT_EQ(Text(o.fault), c.fault) << c.line;
    EXPECT_EQ(Flags(o), c.flags) << c.line;
    EXPECT_EQ(o.overwrite, c.overwrite) << c.line;
    EXPECT_EQ(Text(o.folder), c.folder) << c.line;
    EXPECT_EQ(Text(o.logPath), c.log) << c.line;
    for (const char *value : {o.folder, o.logPath, o.fault})
        if (value)
            EXPECT_TRUE(value >= text.get() && value <= text.get() + length) << c.line;
}

const int OK = SWITCHES_OK, UNKNOWN = SWITCHES_UNKNOWN, BAD = SWITCHES_BAD_VALUE;
const int ASK = OVERWRITE_ASK, NEVER = OVERWRITE_NEVER, ORDINARY = OVERWRITE_ORDINARY, ALL = OVERWRITE_ALL;

TEST(Switches, NamesAndSpellings)
{
    const SwitchCase cases[] = {
        {"setup.exe", OK, "-", "", ASK, "-", "-"},
        {"setup.exe   \t", OK, "-", "", ASK, "-", "-"},
        {"setup.exe /?", OK, "-", "?", ASK, "-", "-"},
        {"setup.exe -h", OK, "-", "?", ASK, "-", "-"},
        {"setup.exe /HELP", OK, "-", "?", ASK, "-", "-"},
        {"setup.exe /q", OK, "-", "q", ASK, "-", "-"},
        {"setup.exe -Quiet", OK, "-", "q", ASK, "-", "-"},
        {"setup.exe /silent", OK, "-", "q", ASK, "-", "-"},
        {"setup.exe -silent", OK, "-", "q", ASK, "-", "-"},        // a switch that begins with s, not -s
        {"setup.exe /x /Extract", OK, "-", "x", ASK, "-", "-"},
        {"setup.exe /wait", OK, "-", "w", ASK, "-", "-"},
        {"setup.exe /s", OK, "-", "s", ASK, "-", "-"},
        {"setup.exe -S /q", OK, "-", "sq", ASK, "-", "-"},         // not the old -s: the rest is read
        {"setup.exe /o", OK, "-", "", ORDINARY, "-", "-"},
        {"setup.exe /o:all", OK, "-", "", ALL, "-", "-"},
        {"setup.exe -O=ALL", OK, "-", "", ALL, "-", "-"},
        {"setup.exe /n", OK, "-", "", NEVER, "-", "-"},
        {"setup.exe /q /x /wait /o /log l.txt /d out", OK, "-", "qxw", ORDINARY, "out", "l.txt"},
    };
    for (const SwitchCase &c : cases)
        Check(c);
}

TEST(Switches, ValuesAndQuotes)
{
    const SwitchCase cases[] = {
        {"setup.exe /d C:\\out", OK, "-", "", ASK, "C:\\out", "-"},
        {"setup.exe /d=C:\\out", OK, "-", "", ASK, "C:\\out", "-"},
        {"setup.exe /d:C:\\out", OK, "-", "", ASK, "C:\\out", "-"},       // the first colon ends the name
        {"setup.exe /dir=out", OK, "-", "", ASK, "out", "-"},
        {"setup.exe /DIR out", OK, "-", "", ASK, "out", "-"},
        {"setup.exe /d \"C:\\Program Files\\x\"", OK, "-", "", ASK, "C:\\Program Files\\x", "-"},
        {"setup.exe /d=\"C:\\Program Files\\x\" /q", OK, "-", "q", ASK, "C:\\Program Files\\x", "-"},
        {"setup.exe \"/d=C:\\Program Files\\x\"", OK, "-", "", ASK, "C:\\Program Files\\x", "-"},
        {"setup.exe /d C:\\\"Program Files\"\\x", OK, "-", "", ASK, "C:\\Program Files\\x", "-"},
        {"setup.exe /d \"C:\\dir\\\" /q", OK, "-", "q", ASK, "C:\\dir\\", "-"},   // no escapes: \" ends the quote
        {"setup.exe /d \"open ended", OK, "-", "", ASK, "open ended", "-"},
        {"setup.exe /d\t\tout\t/q", OK, "-", "q", ASK, "out", "-"},
        {"setup.exe /log \"C:\\my logs\\run.log\"", OK, "-", "", ASK, "-", "C:\\my logs\\run.log"},
        {"setup.exe /log=run.log", OK, "-", "", ASK, "-", "run.log"},
        {"setup.exe /log:C:\\run.log", OK, "-", "", ASK, "-", "C:\\run.log"},
        {"setup.exe /d=-dash", OK, "-", "", ASK, "-dash", "-"},      // a folder may begin with a minus
        {"setup.exe /d=/q", OK, "-", "", ASK, "/q", "-"},            // written out after '=': taken as given
    };
    for (const SwitchCase &c : cases)
        Check(c);
}

TEST(Switches, RepeatedSwitchesLastValueStands)
{
    const SwitchCase cases[] = {
        {"setup.exe /d a /d b", OK, "-", "", ASK, "b", "-"},
        {"setup.exe /o /n", OK, "-", "", NEVER, "-", "-"},
        {"setup.exe /n /o:all /o", OK, "-", "", ORDINARY, "-", "-"},
        {"setup.exe /q /q -quiet", OK, "-", "q", ASK, "-", "-"},
        {"setup.exe /log a /log b", OK, "-", "", ASK, "-", "b"},
    };
    for (const SwitchCase &c : cases)
        Check(c);
}

TEST(Switches, FaultsKeepTheFirstAndReadOn)
{
    const SwitchCase cases[] = {
        {"setup.exe /bogus", UNKNOWN, "/bogus", "", ASK, "-", "-"},
        {"setup.exe x", UNKNOWN, "x", "", ASK, "-", "-"},
        {"setup.exe -", UNKNOWN, "-", "", ASK, "-", "-"},
        {"setup.exe /", UNKNOWN, "/", "", ASK, "-", "-"},
        {"setup.exe //q", UNKNOWN, "//q", "", ASK, "-", "-"},
        {"setup.exe /qx", UNKNOWN, "/qx", "", ASK, "-", "-"},        // no joined letters
        {"setup.exe /o all", UNKNOWN, "all", "", ORDINARY, "-", "-"},  // /o's value is attached only
        {"setup.exe /bogus /q /log l.txt", UNKNOWN, "/bogus", "q", ASK, "-", "l.txt"},
        {"setup.exe /d", BAD, "/d", "", ASK, "-", "-"},
        {"setup.exe /d=", BAD, "/d=", "", ASK, "-", "-"},
        {"setup.exe /d \"\"", BAD, "/d", "", ASK, "-", "-"},
        {"setup.exe /d /q", BAD, "/d", "q", ASK, "-", "-"},          // the next switch is no folder
        {"setup.exe /d -x", BAD, "/d", "x", ASK, "-", "-"},          // in either spelling
        {"setup.exe /log -q", BAD, "/log", "q", ASK, "-", "-"},
        {"setup.exe /d -s /q", BAD, "/d", "s", ASK, "-", "-"},       // -s is read, and ends the reading
        {"setup.exe /log", BAD, "/log", "", ASK, "-", "-"},
        {"setup.exe /q=yes", BAD, "/q=yes", "", ASK, "-", "-"},
        {"setup.exe /o:some", BAD, "/o:some", "", ASK, "-", "-"},
        {"setup.exe /o: /x", BAD, "/o:", "x", ASK, "-", "-"},
        {"setup.exe /d /bogus", BAD, "/d", "", ASK, "-", "-"},       // the first fault is kept
    };
    for (const SwitchCase &c : cases)
        Check(c);
}

// "-s" as it always was: safe mode, and nothing after it counts.
TEST(Switches, MinusSEndsTheReading)
{
    const SwitchCase cases[] = {
        {"setup.exe -s", OK, "-", "s", ASK, "-", "-"},
        {"setup.exe -sx", OK, "-", "s", ASK, "-", "-"},
        {"setup.exe -s extra words", OK, "-", "s", ASK, "-", "-"},
        {"setup.exe -s /q /d out", OK, "-", "s", ASK, "-", "-"},
        {"setup.exe -s=1 /bogus", OK, "-", "s", ASK, "-", "-"},
        {"setup.exe \"-s\" /q", OK, "-", "s", ASK, "-", "-"},
        {"setup.exe /q /d out -s /x", OK, "-", "sq", ASK, "out", "-"},
        {"setup.exe /bogus -s", UNKNOWN, "/bogus", "s", ASK, "-", "-"},
    };
    for (const SwitchCase &c : cases)
        Check(c);
}

// The program's own path, quoted or not, never lends a word to the switches.
TEST(Switches, ProgramPathWithBlanks)
{
    const SwitchCase cases[] = {
        {"\"C:\\Program Files\\x\\setup.exe\" /q", OK, "-", "q", ASK, "-", "-"},
        {"\"C:\\Program Files\\x\\setup.exe\"/q", OK, "-", "q", ASK, "-", "-"},
        {"C:\\Program Files\\x\\setup.exe /q /d out", OK, "-", "q", ASK, "out", "-"},
        {"C:\\Program Files\\x\\setup /x", OK, "-", "x", ASK, "-", "-"},
        {"C:\\Program Files\\x\\setup.exe", OK, "-", "", ASK, "-", "-"},
        {"C:\\My -s Files\\setup.exe /q", OK, "-", "q", ASK, "-", "-"},   // -s inside the path is no switch
        {"\"C:\\a b\\setup.exe\" \"/log=C:\\a b\\run.log\"", OK, "-", "", ASK, "-", "C:\\a b\\run.log"},
    };
    for (const SwitchCase &c : cases)
        Check(c);
}

// /? lists every switch: a spelling the table accepts but the text leaves
// out is one an administrator cannot find.
TEST(Switches, UsageTextNamesEverySpelling)
{
    std::string usage = std::string(MessageTable[MSG_USAGE]) + MessageTable[MSG_USAGE_SWITCHES];
    int spellings = 0;
    for (int i = 0; const char *name = SwitchSpelling(i); i++, spellings++) {
        std::string shown = std::string("/") + name;
        bool named = false;
        for (size_t at = usage.find(shown); at != std::string::npos && !named; at = usage.find(shown, at + 1)) {
            size_t end = at + shown.size();
            named = end == usage.size() || !std::isalnum((unsigned char)usage[end]);
        }
        EXPECT_TRUE(named) << shown << " is accepted but not in the usage text";
    }
    EXPECT_GT(spellings, 0);
}

}  // namespace
