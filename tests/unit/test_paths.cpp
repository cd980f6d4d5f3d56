// Path text operations: the cases that decide where files land (roots, "..",
// absolute relative texts) and the 259-character bound, in exact 260-byte heap
// buffers so AddressSanitizer catches any write past the end.
#include "util/bytes.h"
#include "util/paths.h"
#include "port/native/port_native.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// A 260-byte path buffer holding `text`, junk after the terminator.
std::unique_ptr<char[]> MakePath(const std::string &text)
{
    std::unique_ptr<char[]> buffer(new char[PATH_SIZE]);
    std::memset(buffer.get(), 0xA5, PATH_SIZE);
    std::memcpy(buffer.get(), text.c_str(), text.size() + 1);
    return buffer;
}

const std::string Letters(size_t count) { return std::string(count, 'a'); }

// The same in UTF-16 units, for the forms of the operations that the target
// folder takes: each ANSI case below runs in both, with its characters
// widened one for one.
std::unique_ptr<uint16_t[]> MakeWidePath(const std::string &text)
{
    std::unique_ptr<uint16_t[]> buffer(new uint16_t[PATH_SIZE]);
    std::memset(buffer.get(), 0xA5, PATH_SIZE * sizeof(uint16_t));
    for (size_t i = 0; i <= text.size(); i++)
        buffer[i] = (uint8_t)text.c_str()[i];
    return buffer;
}

// A relative text of any length in UTF-16.
std::vector<uint16_t> WideUnits(const std::string &text)
{
    return std::vector<uint16_t>(text.c_str(), text.c_str() + text.size() + 1);
}

std::u16string WideOf(const std::string &text)
{
    return std::u16string(text.begin(), text.end());
}

std::u16string WideText(const uint16_t *text)
{
    std::u16string result;
    while (*text)
        result += (char16_t)*text++;
    return result;
}

struct RootLengthCase { const char *path; int root; };

TEST(PathRootLength, DriveAndUncForms)
{
    const RootLengthCase cases[] = {
        {"D:\\dir", 3},
        {"", 3},
        {"x", 3},
        {"\\x", 3},                      // one backslash is no UNC root
        {"\\\\srv\\share\\dir", 12},
        {"\\\\srv\\share\\", 12},
        {"\\\\srv\\share", 12},          // length 11 plus one
        {"\\\\srv\\", 7},
        {"\\\\srv", 6},                  // length 5 plus one
        {"\\\\", 3},
        {"\\\\\\", 4},                   // empty server name
    };
    for (const RootLengthCase &c : cases) {
        EXPECT_EQ(GetRootLength(c.path), c.root) << c.path;
        EXPECT_EQ(GetRootLength(MakeWidePath(c.path).get()), c.root) << c.path;
    }
}

struct RootPathCase { const char *path; const char *root; int result; };

TEST(PathRootPath, CutsToRootAndAddsBackslash)
{
    const RootPathCase cases[] = {
        {"D:\\dir\\sub", "D:\\", 1},
        {"D:\\", "D:\\", 1},
        {"D:", "D:\\", 1},
        {"D:dir", "D:d\\", 1},
        {"\\\\srv\\share\\dir\\x", "\\\\srv\\share\\", 1},
        {"\\\\srv\\share", "\\\\srv\\share\\", 1},
        {"\\\\srv", "\\\\srv\\", 1},
        {"\\\\", "\\\\", 1},
        {"x", "x", 0},
        {"", "", 0},
    };
    for (const RootPathCase &c : cases) {
        auto path = MakePath(c.path);
        EXPECT_EQ(GetRootPath(path.get()), c.result) << c.path;
        EXPECT_STREQ(path.get(), c.root) << c.path;
        auto wide = MakeWidePath(c.path);
        EXPECT_EQ(GetRootPath(wide.get()), c.result) << c.path;
        EXPECT_EQ(WideText(wide.get()), WideOf(c.root)) << c.path;
    }
}

TEST(PathRootPath, FullUncTextStaysInsideBuffer)
{
    // A 259-character server name has no backslash to close it and no room
    // for one: the text stays whole rather than overrunning the buffer.
    std::string unc = "\\\\" + Letters(PATH_SIZE - 3);
    auto path = MakePath(unc);
    EXPECT_EQ(GetRootPath(path.get()), 1);
    EXPECT_EQ(path.get(), unc);
}

struct BackslashCase { const char *before; const char *appended; const char *removed; };

TEST(PathBackslash, AppendAndRemoveOne)
{
    const BackslashCase cases[] = {
        {"", "", ""},
        {"D:", "D:\\", "D:"},
        {"D:\\", "D:\\", "D:"},
        {"\\", "\\", ""},
        {"D:\\dir", "D:\\dir\\", "D:\\dir"},
        {"D:\\dir\\\\", "D:\\dir\\\\", "D:\\dir\\"},   // only one comes off
    };
    for (const BackslashCase &c : cases) {
        auto path = MakePath(c.before);
        char *end = AppendBackslash(path.get());
        EXPECT_STREQ(path.get(), c.appended) << c.before;
        EXPECT_EQ(end, path.get() + std::strlen(c.appended)) << c.before;
        EXPECT_EQ(*end, 0);

        path = MakePath(c.before);
        RemoveBackslash(path.get());
        EXPECT_STREQ(path.get(), c.removed) << c.before;

        auto wide = MakeWidePath(c.before);
        uint16_t *wideEnd = AppendBackslash(wide.get());
        EXPECT_EQ(WideText(wide.get()), WideOf(c.appended)) << c.before;
        EXPECT_EQ(wideEnd, wide.get() + std::strlen(c.appended)) << c.before;
        wide = MakeWidePath(c.before);
        RemoveBackslash(wide.get());
        EXPECT_EQ(WideText(wide.get()), WideOf(c.removed)) << c.before;
    }
    EXPECT_EQ(AppendBackslash((char *)nullptr), nullptr);
    EXPECT_EQ(AppendBackslash((uint16_t *)nullptr), nullptr);
    RemoveBackslash((char *)nullptr);
    RemoveBackslash((uint16_t *)nullptr);
}

TEST(PathBackslash, AppendLeavesFullBufferAlone)
{
    std::string full = "D:\\" + Letters(PATH_SIZE - 4);
    auto path = MakePath(full);
    char *end = AppendBackslash(path.get());
    EXPECT_EQ(path.get(), full);
    EXPECT_EQ(end, path.get() + PATH_SIZE - 1);

    auto room = MakePath(full.substr(1));
    AppendBackslash(room.get());
    EXPECT_EQ(room.get(), full.substr(1) + "\\");
}

struct CombineCase { std::string folder, relative, expected; int result; };

void CheckCombine(const CombineCase &c)
{
    auto folder = MakePath(c.folder);
    EXPECT_EQ(CombinePath(folder.get(), c.relative.c_str()), c.result) << c.folder << " + " << c.relative;
    EXPECT_EQ(folder.get(), c.expected) << c.folder << " + " << c.relative;
    auto wide = MakeWidePath(c.folder);
    EXPECT_EQ(CombinePath(wide.get(), WideUnits(c.relative).data()), c.result) << c.folder << " + " << c.relative;
    EXPECT_EQ(WideText(wide.get()), WideOf(c.expected)) << c.folder << " + " << c.relative;
}

TEST(PathCombine, ResolvesRelativeTexts)
{
    const CombineCase cases[] = {
        {"D:\\dir", "sub\\x", "D:\\dir\\sub\\x", 1},
        {"D:\\dir\\", "sub\\x\\", "D:\\dir\\sub\\x", 1},
        {"D:\\dir", "..\\..\\..\\x", "D:\\x", 1},
        {"D:\\dir", "a\\.\\b", "D:\\dir\\a\\b", 1},
        {"D:\\dir", "a\\..", "D:\\dir", 1},
        {"D:\\dir", "a\\.", "D:\\dir\\a", 1},
        {"D:\\dir", ".", "D:\\dir", 1},
        {"D:\\dir", ".\\x", "D:\\dir\\x", 1},
        {"D:\\dir", "..", "D:", 1},
        {"D:\\dir\\sub", "..\\x", "D:\\dir\\x", 1},
        {"D:\\dir", "\\x", "D:\\x", 1},
        {"D:\\dir", "\\", "D:", 1},
        {"D:\\dir", "", "D:\\dir", 1},
        {"D:\\", "", "D:", 1},
        {"D:\\dir", "E:\\y", "E:\\y", 1},
        {"D:\\dir", "E:y", "E:y", 1},
        {"D:\\dir", "\\\\srv\\sh\\..\\..\\y", "\\\\srv\\sh\\y", 1},
        {"\\\\srv\\sh\\d", "..\\..\\z", "\\\\srv\\sh\\z", 1},
        {"\\\\srv\\sh", "..", "\\\\srv\\sh", 1},
        {"\\\\srv\\sh\\d", "\\x", "\\\\srv\\sh\\x", 1},
        {"D:\\dir", "...\\x", "D:\\dir\\...\\x", 1},
        {"D:\\dir", "a.\\b..\\z", "D:\\dir\\a.\\b..\\z", 1},
        {"D:\\dir", "a\\..b\\.c", "D:\\dir\\a\\..b\\.c", 1},
        {"D:\\dir", "a\\\\b", "D:\\dir\\a\\\\b", 1},
        {"", "..\\y", "y", 1},
        {"", "x\\y", "x\\y", 1},
    };
    for (const CombineCase &c : cases)
        CheckCombine(c);
}

TEST(PathCombine, DotDotWithoutSeparatorKeepsRoot)
{
    // No backslash before the last character to go back to: the text falls
    // back to its root length instead of reaching before the buffer.
    const CombineCase cases[] = {
        {"D:\\dir", "E:x\\..\\y", "E:xy", 1},
        {"D:\\dir", "E:xyz\\..", "E:x", 1},
        {"dir", "..\\y", "diry", 1},
        {"ab", "..", "ab", 1},   // within its root length: nothing dropped
    };
    for (const CombineCase &c : cases)
        CheckCombine(c);
}

TEST(PathCombine, BoundAt259Characters)
{
    const std::string dir = "D:\\dir";
    const std::string full = "D:\\" + Letters(PATH_SIZE - 4);        // 259 characters
    const std::string almost = full.substr(0, PATH_SIZE - 2);         // 258 characters
    const CombineCase cases[] = {
        {dir, Letters(251), dir + "\\" + Letters(251), 1},                     // 258 characters
        {dir, Letters(251) + "\\", dir + "\\" + Letters(251), 0},              // 259 before the backslash comes off
        {dir, Letters(252), dir + "\\" + Letters(252), 0},                     // exactly 259
        {dir, Letters(300), dir + "\\" + Letters(252), 0},                     // cut at 259
        {dir, Letters(252) + "\\..", dir + "\\" + Letters(252), 0},            // stops before the ".."
        {dir, Letters(240) + "\\..\\" + Letters(251), dir + "\\" + Letters(251), 1},
        {almost, "", almost, 0},                                               // the backslash alone reaches the bound
        {almost, "x", almost, 0},
        {almost + "\\", "", almost, 0},
        {almost.substr(1), "x", almost.substr(1) + "\\x", 0},
        {almost.substr(2), "x", almost.substr(2) + "\\x", 1},
        {full, "", full, 0},                                                   // no room for the backslash
        {full, "x", full, 0},
        {full, "E:\\y", full, 0},
        {full, "..", full, 0},
    };
    for (const CombineCase &c : cases)
        CheckCombine(c);
}

// In UTF-16 a character is one unit, whatever its bytes: U+015C ends in
// 0x5C and is no separator, and the bound counts characters.
TEST(PathCombine, WideUnitsAreCharacters)
{
    struct WideCase { std::u16string relative, expected; int result; } cases[] = {
        {u"\u015C\\..\\\u0141ukasz", u"D:\\dir\\\u0141ukasz", 1},
        {u"\u041f\u0430\u043f\u043a\u0430\\.", u"D:\\dir\\\u041f\u0430\u043f\u043a\u0430", 1},
        {std::u16string(252, u'\u0141'), u"D:\\dir\\" + std::u16string(252, u'\u0141'), 0},
        {std::u16string(251, u'\u0141'), u"D:\\dir\\" + std::u16string(251, u'\u0141'), 1},
    };
    for (const WideCase &c : cases) {
        auto folder = MakeWidePath("D:\\dir");
        std::unique_ptr<uint16_t[]> relative(new uint16_t[c.relative.size() + 1]);
        for (size_t i = 0; i <= c.relative.size(); i++)
            relative[i] = c.relative.c_str()[i];
        EXPECT_EQ(CombinePath(folder.get(), relative.get()), c.result) << c.relative.size();
        EXPECT_TRUE(WideText(folder.get()) == c.expected) << c.relative.size();
    }
}

struct TrimCase { const char *folder, *trimmed; };

// Windows drops a name's trailing blanks and dots when it is the last one
// of a path: the folder it makes of "C:\Out " is "C:\Out", which
// "C:\Out \file" then does not reach.  Each name is trimmed once.
TEST(PathTrim, DropsTrailingBlanksAndDotsOfEachName)
{
    const TrimCase cases[] = {
        {"C:\\Out ", "C:\\Out"},
        {"C:\\Out \\x.", "C:\\Out\\x"},
        {"C:\\a. .\\b", "C:\\a\\b"},
        {"C:\\...\\b", "C:\\b"},                  // a name of dots alone goes
        {"C:\\x\\ .", "C:\\x"},
        {"C:\\ ", "C:"},                           // the root alone, as CombinePath leaves it
        {"C:\\.x\\y z", "C:\\.x\\y z"},           // leading dots and inner blanks stay
        {"C:\\x", "C:\\x"},
        {"C:", "C:"},
        {"\\\\srv\\share \\x ", "\\\\srv\\share \\x"},  // the root stays as written
        {"\\\\srv\\sh\\ ", "\\\\srv\\sh"},
        {"", ""},
    };
    for (const TrimCase &c : cases) {
        auto folder = MakeWidePath(c.folder);
        EXPECT_EQ(TrimFolderNames(folder.get()), (int)std::strlen(c.trimmed)) << c.folder;
        EXPECT_EQ(WideText(folder.get()), WideOf(c.trimmed)) << c.folder;
    }
}

struct FolderRootCase { const char *folder; bool root; };

TEST(PathRoot, FolderRootNeedsServerAndShareAndNoDevice)
{
    const FolderRootCase cases[] = {
        {"C:\\x", true},
        {"C:", true},
        {"\\\\srv\\share", true},
        {"\\\\srv\\share\\x", true},
        {"\\", false},                             // the current drive's root would stand in
        {"\\x", false},
        {"\\\\", false},                           // /d \\%SERVER%\share with the variable empty
        {"\\\\srv", false},
        {"\\\\srv\\", false},
        {"\\\\srv\\\\x", false},
        {"\\\\\\share", false},
        {"\\\\.\\PhysicalDrive0", false},
        {"\\\\.\\C:\\x", false},
        {"\\\\?\\C:\\x", false},
    };
    for (const FolderRootCase &c : cases)
        EXPECT_EQ(HasFolderRoot(MakeWidePath(c.folder).get()), c.root) << c.folder;
}

struct JoinCase { const char *folder, *component, *expected; };

TEST(PathJoin, AppendsOneComponent)
{
    const JoinCase cases[] = {
        {"D:\\dir", "\\x.exe", "D:\\dir\\x.exe"},
        {"D:\\dir", "x.exe", "D:\\dir\\x.exe"},
        {"D:\\dir\\", "x.exe", "D:\\dir\\x.exe"},
        {"D:\\dir\\", "\\x.exe", "D:\\dir\\x.exe"},
        {"D:\\dir", "\\\\x.exe", "D:\\dir\\\\x.exe"},   // only one backslash is dropped
        {"", "\\\\srv\\sh\\x.exe", "\\\\srv\\sh\\x.exe"},
        {"D:\\dir", "", "D:\\dir"},
        {"", "", ""},
    };
    for (const JoinCase &c : cases) {
        auto folder = MakePath(c.folder);
        JoinPath(folder.get(), c.component);
        EXPECT_STREQ(folder.get(), c.expected) << c.folder << " + " << c.component;
        auto wide = MakeWidePath(c.folder);
        JoinPath(wide.get(), WideUnits(c.component).data());
        EXPECT_EQ(WideText(wide.get()), WideOf(c.expected)) << c.folder << " + " << c.component;
    }
}

TEST(PathSearch, FindLastCharLooksBeforeEnd)
{
    char text[] = "a\\b\\c\\";
    char *last = text + std::strlen(text) - 1;
    EXPECT_EQ(FindLastChar(text, last, '\\'), text + 3);   // the trailing backslash is not examined
    EXPECT_EQ(FindLastChar(text, text + 2, '\\'), text + 1);
    EXPECT_EQ(FindLastChar(text, text + 1, '\\'), nullptr);
    EXPECT_EQ(FindLastChar(text, text + 1, 'a'), text);
    EXPECT_EQ(FindLastChar(text, text, 'a'), nullptr);
    EXPECT_EQ(FindLastChar(text, last, 'x'), nullptr);

    char empty[] = "";
    char *emptyLast = empty - 1;   // what callers pass for an empty text
    EXPECT_EQ(FindLastChar(empty, emptyLast, '\\'), nullptr);
}

TEST(PathSearch, FindCharStopsAtTerminator)
{
    const char text[] = "D:\\a:b";
    EXPECT_EQ(FindChar(text, ':'), text + 1);
    EXPECT_EQ(FindChar(text, 'b'), text + 5);
    EXPECT_EQ(FindChar(text, 'x'), nullptr);
    EXPECT_EQ(FindChar(text, 0), nullptr);
    EXPECT_EQ(FindChar("", ':'), nullptr);
    EXPECT_EQ(FindChar(nullptr, ':'), nullptr);
}

TEST(PathBytes, MoveBytesMatchesCopyThroughBuffer)
{
    // Every overlap of a 24-byte range with itself, both directions.
    const size_t SIZE = 24;
    for (size_t source = 0; source < SIZE; source++)
        for (size_t dest = 0; dest < SIZE; dest++)
            for (size_t count = 0; count <= SIZE - std::max(source, dest); count++) {
                unsigned char actual[SIZE], expected[SIZE];
                for (size_t i = 0; i < SIZE; i++)
                    actual[i] = expected[i] = (unsigned char)(i * 7 + 1);
                std::memmove(expected + dest, expected + source, count);
                EXPECT_EQ(MoveBytes(actual + dest, actual + source, count), actual + dest);
                ASSERT_EQ(std::memcmp(actual, expected, SIZE), 0)
                    << "source " << source << " dest " << dest << " count " << count;
            }
}

TEST(PathBytes, ZeroBytesClearsExactRange)
{
    std::vector<unsigned char> bytes(16, 0xA5);
    EXPECT_EQ(ZeroBytes(bytes.data() + 3, 0), bytes.data() + 3);
    EXPECT_EQ(bytes, std::vector<unsigned char>(16, 0xA5));
    ZeroBytes(bytes.data() + 3, 10);
    for (size_t i = 0; i < bytes.size(); i++)
        EXPECT_EQ(bytes[i], (i >= 3 && i < 13) ? 0 : 0xA5) << i;
}

}  // namespace

namespace {

TEST(PathSeparators, TheSecondByteOfADoubleByteCharacterIsNone)
{
    // In Shift-JIS (code page 932) 0x95 0x5C is one character whose second
    // byte reads as a backslash; in code page 1252 they are two.
    const std::string path = "D:\\\x95\x5C\\\x88\xEA\x97\x97\x95\x5C\\x.txt";   // D:\表\一覧表\x.txt
    const int end = (int)path.size();
    ASSERT_TRUE(PortNativeSetCodePages(932, 932));
    EXPECT_EQ(NextSeparator(path.c_str(), 3, end), 5);
    EXPECT_EQ(NextSeparator(path.c_str(), 6, end), 12);
    EXPECT_EQ(NextSeparator(path.c_str(), 13, end), end);
    EXPECT_EQ(LastSeparator(path.c_str(), end - 1), 12);
    EXPECT_EQ(LastSeparator(path.c_str(), 12), 5);
    EXPECT_EQ(LastSeparator(path.c_str(), 5), 2);
    // A lead byte last before `end` stands alone.
    EXPECT_EQ(NextSeparator("\x95", 0, 1), 1);
    ASSERT_TRUE(PortNativeSetCodePages(437, 1252));
    EXPECT_EQ(NextSeparator(path.c_str(), 3, end), 4);
    EXPECT_EQ(LastSeparator(path.c_str(), end - 1), 12);
    EXPECT_EQ(LastSeparator(path.c_str(), 12), 11);
}

}  // namespace
