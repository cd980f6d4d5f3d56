// The VERSIONINFO block (see pe_verinfo.h).  Every node of it is a length, a
// value length, a type, a zero-terminated UTF-16 key and the value, each
// node and value starting on a 32-bit boundary; children follow the value
// up to the node's length.
#include "pe_verinfo.h"

#include "header.h"
#include "textfile.h"
#include "util/bytes.h"
#include "util/utf8.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

// VERSION_FIXED_SIZE is the byte size of the fixed part that AppendFixed writes: thirteen 32-bit
// fields make 52 bytes. NODE_HEADER covers the three 16-bit fields before a node's key.
enum {
    VERSION_FIXED_SIZE = 52,
    VERSION_SIGNATURE = 0xFEEF04BD,
    VERSION_UNICODE = 1200,          // the string table's code page: UTF-16
    VERSION_TEXT = 1,                // a node's wType: the value is text
    VERSION_BINARY = 0,
    VFT_APP = 1,
    VOS_WINDOWS32 = 4,               // 32-bit Windows: 95 to today
    VS_FFI_FILEFLAGSMASK = 0x3F,
    NODE_HEADER = 6
};

// The keys Windows knows, in the order they are written.
static const char *const VERSION_KEYS[] = {
    "CompanyName", "FileDescription", "FileVersion", "InternalName", "LegalCopyright", "LegalTrademarks",
    "OriginalFilename", "PrivateBuild", "ProductName", "ProductVersion", "SpecialBuild", "Comments",
};

// Stores the reason and returns false, so each check can report and fail in one statement.
static bool Fail(std::string *problem, const std::string &text)
{
    *problem = text;
    return false;
}

// Builds a comma-separated list of the keys in table order, for error messages.
std::string VersionKeyList(void)
{
    std::string list;
    for (const char *key : VERSION_KEYS)
        list += (list.empty() ? "" : ", ") + std::string(key);
    return list;
}

// The match ignores case, so "companyname" finds CompanyName. The index lets the caller store the
// table's own spelling.
static int KeyIndex(const std::string &key)
{
    for (size_t i = 0; i < sizeof VERSION_KEYS / sizeof *VERSION_KEYS; i++)
        if (strcasecmp(VERSION_KEYS[i], key.c_str()) == 0)
            return (int)i;
    return -1;
}

// Splits at the first '=', so a value may itself contain '='. The key is not trimmed, so
// "CompanyName =x" is refused. An empty value is also refused.
bool ParseVersionAssignment(const std::string &text, VersionString *item, std::string *problem)
{
    size_t equals = text.find('=');
    if (equals == std::string::npos)
        return Fail(problem, "\"" + text + "\" is not KEY=VALUE");
    int index = KeyIndex(text.substr(0, equals));
    if (index < 0)
        return Fail(problem, "\"" + text.substr(0, equals) + "\" is not a version key; the keys are " +
                                 VersionKeyList());
    item->key = VERSION_KEYS[index];
    item->value = text.substr(equals + 1);
    if (item->value.empty())
        return Fail(problem, item->key + " has no value");
    return true;
}

// Blank lines and lines starting with '#' are skipped. The first bad line stops the parse with its
// 1-based line number prefixed, and the items parsed before it stay in *items.
bool ParseVersionFile(const std::string &text, std::vector<VersionString> *items, std::string *problem)
{
    std::vector<std::string> lines;
    SplitTextLines(text, &lines);
    for (size_t line = 0; line < lines.size(); line++) {
        const std::string &content = lines[line];
        if (content.empty() || content[0] == '#')
            continue;
        VersionString item;
        if (!ParseVersionAssignment(content, &item, problem))
            return Fail(problem, "line " + std::to_string(line + 1) + ": " + *problem);
        items->push_back(item);
    }
    return true;
}

// "1.2.3.4" (or "1,2,3,4", or fewer parts) at the start of a version text,
// as two 32-bit halves; the rest of the text is free.
static bool ParseVersionNumber(const VersionString &item, uint16_t parts[4], std::string *problem)
{
    size_t at = 0;
    for (int part = 0; part < 4; part++)
        parts[part] = 0;
    for (int part = 0; part < 4; part++) {
        if (part > 0 && (at + 1 >= item.value.size() || (item.value[at] != '.' && item.value[at] != ',') ||
                         item.value[at + 1] < '0' || item.value[at + 1] > '9'))
            break;
        at += part > 0 ? 1 : 0;
        if (at >= item.value.size() || item.value[at] < '0' || item.value[at] > '9')
            return Fail(problem, item.key + " \"" + item.value + "\" does not begin with a version number such as "
                                                                  "1.2.3.4");
        uint32_t value = 0;
        while (at < item.value.size() && item.value[at] >= '0' && item.value[at] <= '9') {
            value = value * 10 + (item.value[at++] - '0');
            if (value > 0xFFFF)
                return Fail(problem, item.key + " \"" + item.value + "\" has a part larger than 65535");
        }
        parts[part] = (uint16_t)value;
    }
    return true;
}

// ---- writing ----------------------------------------------------------------

static void Pad4(std::vector<uint8_t> *block)
{
    // Adds zero bytes up to the next multiple of four, counted from the block's start.
    while (block->size() % 4)
        block->push_back(0);
}

// Writes each unit little-endian, then a terminating zero unit.
static void AppendUnits(std::vector<uint8_t> *block, const std::u16string &text)
{
    for (char16_t unit : text) {
        block->push_back((uint8_t)unit);
        block->push_back((uint8_t)(unit >> 8));
    }
    block->push_back(0);
    block->push_back(0);
}

// Aligns, then reserves the header with its length left zero for EndNode to fill. It writes the
// key and aligns again, so the value starts on a 32-bit boundary. Returns the header's offset.
static size_t BeginNode(std::vector<uint8_t> *block, const std::u16string &key, uint16_t valueLength, uint16_t type)
{
    Pad4(block);
    size_t start = block->size();
    block->resize(start + NODE_HEADER, 0);
    StoreLe16(block->data() + start + 2, valueLength);
    StoreLe16(block->data() + start + 4, type);
    AppendUnits(block, key);
    Pad4(block);
    return start;
}

// The node's length runs to its last byte, without the padding after it.
static bool EndNode(std::vector<uint8_t> *block, size_t start, std::string *problem)
{
    // The length runs from the header to the current end of the block. The node's value and all
    // its children must therefore be appended first, and an inner node must be ended before its
    // parent. Padding added later by the next BeginNode is not counted.
    size_t length = block->size() - start;
    if (length > 0xFFFF)
        return Fail(problem, "the version strings take more than the 64 KiB a version block holds");
    StoreLe16(block->data() + start, (uint16_t)length);
    return true;
}

static bool ToUnits(const VersionString &item, std::u16string *units, std::string *problem)
{
    // One unit per byte, plus one, is always enough room, since UTF-8 never uses fewer bytes than
    // UTF-16 uses units for the same text. A negative count from Utf8ToWide means the text is not
    // valid UTF-8.
    std::vector<uint16_t> buffer(item.value.size() + 1);
    int32_t count = Utf8ToWide((const uint8_t *)item.value.data(), (uint32_t)item.value.size(), buffer.data(),
                               (uint32_t)buffer.size());
    if (count < 0)
        return Fail(problem, "the value of " + item.key + " is not UTF-8 text");
    units->assign(buffer.begin(), buffer.begin() + count);
    // A zero unit is refused because a string value is read back only up to its first zero unit,
    // so the rest would be lost.
    if (units->find(u'\0') != std::u16string::npos)
        return Fail(problem, "the value of " + item.key + " holds a zero character");
    return true;
}

static void AppendFixed(std::vector<uint8_t> *block, const uint16_t file[4], const uint16_t product[4])
{
    uint32_t fields[13] = {VERSION_SIGNATURE, 0x10000,
                           (uint32_t)file[0] << 16 | file[1], (uint32_t)file[2] << 16 | file[3],
                           (uint32_t)product[0] << 16 | product[1], (uint32_t)product[2] << 16 | product[3],
                           VS_FFI_FILEFLAGSMASK, 0, VOS_WINDOWS32, VFT_APP, 0, 0, 0};
    for (uint32_t field : fields) {
        block->resize(block->size() + 4);
        StoreLe32(block->data() + block->size() - 4, field);
    }
}

static std::u16string Ascii(const char *text)
{
    // Widens each byte to one unit; used only for the ASCII key names and the table key.
    return std::u16string(text, text + strlen(text));
}

static bool FixedVersions(const std::vector<VersionString> &items, uint16_t file[4], uint16_t product[4],
                          std::string *problem)
{
    const VersionString *fileItem = 0, *productItem = 0;
    for (const VersionString &item : items) {
        fileItem = item.key == "FileVersion" ? &item : fileItem;
        productItem = item.key == "ProductVersion" ? &item : productItem;
    }
    if (!fileItem)
        fileItem = productItem;
    if (!productItem)
        productItem = fileItem;
    for (int i = 0; i < 4; i++)
        file[i] = product[i] = 0;
    return !fileItem || (ParseVersionNumber(*fileItem, file, problem) && ParseVersionNumber(*productItem, product, problem));
}

bool BuildVersionInfo(const std::vector<VersionString> &items, uint16_t language, std::vector<uint8_t> *block,
                      std::string *problem)
{
    uint16_t file[4], product[4];
    if (!FixedVersions(items, file, product, problem))
        return false;
    block->clear();
    // VS_VERSION_INFO holds the fixed part, then StringFileInfo with one table, then VarFileInfo
    // with Translation. The table key is the language and the code page as eight hex digits:
    // language 0x0409 with code page 1200 (0x04b0) gives "040904b0".
    size_t root = BeginNode(block, u"VS_VERSION_INFO", VERSION_FIXED_SIZE, VERSION_BINARY);
    AppendFixed(block, file, product);
    size_t info = BeginNode(block, u"StringFileInfo", 0, VERSION_TEXT);
    char tableKey[9];
    snprintf(tableKey, sizeof tableKey, "%04x%04x", language, VERSION_UNICODE);
    size_t table = BeginNode(block, Ascii(tableKey), 0, VERSION_TEXT);
    // Strings are written in table order, not in the items' order. An item repeated under one key
    // would be written twice; ApplyVersion passes the output of LastOfEachKey, which has each key
    // once.
    for (const char *key : VERSION_KEYS) {
        for (const VersionString &item : items) {
            std::u16string value;
            if (item.key != key)
                continue;
            if (!ToUnits(item, &value, problem))
                return false;
            // For a text node, valueLength counts UTF-16 units including the terminating zero.
            size_t node = BeginNode(block, Ascii(key), (uint16_t)(value.size() + 1), VERSION_TEXT);
            AppendUnits(block, value);
            if (!EndNode(block, node, problem))
                return false;
        }
    }
    // The table and then StringFileInfo are closed before VarFileInfo begins, innermost first, so
    // each length covers its children.
    if (!EndNode(block, table, problem) || !EndNode(block, info, problem))
        return false;
    size_t var = BeginNode(block, u"VarFileInfo", 0, VERSION_TEXT);
    // The value holds the same language and code page pair as the table key, as 4 binary bytes.
    size_t translation = BeginNode(block, u"Translation", 4, VERSION_BINARY);
    block->resize(block->size() + 4);
    StoreLe16(block->data() + block->size() - 4, language);
    StoreLe16(block->data() + block->size() - 2, VERSION_UNICODE);
    return EndNode(block, translation, problem) && EndNode(block, var, problem) && EndNode(block, root, problem);
}

// ---- reading ----------------------------------------------------------------

struct VersionNode {
    size_t end;                      // offset just past the node
    uint32_t valueLength;
    uint16_t type;
    std::u16string key;
    size_t value;                    // offset of the value
    size_t children;                 // offset of the first child
};

// Rounds up to a multiple of four: 13 becomes 16, and 16 stays 16.
static size_t Align4(size_t offset)
{
    return (offset + 3) & ~(size_t)3;
}

// The node at `at`, which must end by `limit`.
static bool ReadNode(const uint8_t *data, size_t at, size_t limit, VersionNode *node)
{
    // The node's length is checked against `limit`, the parent's end, so a child cannot reach past
    // its parent. The key runs up to a zero unit that must lie inside the node. The value follows,
    // aligned, and is sized in units for text nodes and in bytes otherwise.
    if (!InBounds(at, NODE_HEADER, limit))
        return false;
    uint32_t length = LoadLe16(data + at);
    if (length < NODE_HEADER || !InBounds(at, length, limit))
        return false;
    node->end = at + length;
    node->valueLength = LoadLe16(data + at + 2);
    node->type = LoadLe16(data + at + 4);
    node->key.clear();
    size_t p = at + NODE_HEADER;
    for (; p + 2 <= node->end && LoadLe16(data + p); p += 2)
        node->key += (char16_t)LoadLe16(data + p);
    if (p + 2 > node->end)
        return false;
    node->value = Align4(p + 2);
    size_t valueBytes = node->type == VERSION_TEXT ? 2 * (size_t)node->valueLength : node->valueLength;
    node->children = Align4(node->value + valueBytes);
    // Only the value has to fit inside the node. `children` may equal or pass `end` when there are
    // none, and the callers' `at < end` tests stop there.
    return node->value + valueBytes <= node->end;
}

static std::string Utf8Of(const std::u16string &units)
{
    std::string text;
    for (size_t i = 0; i < units.size(); i++) {
        uint32_t code = units[i];
        // A high surrogate joins the low one that follows it into one code point; any unpaired
        // surrogate becomes U+FFFD. For example, D83D DE00 gives 0x1F600, written as four bytes.
        if (code >= 0xD800 && code < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000)
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
        else if (code >= 0xD800 && code < 0xE000)
            code = 0xFFFD;
        if (code < 0x80) {
            text += (char)code;
        } else if (code < 0x800) {
            text += (char)(0xC0 | code >> 6);
            text += (char)(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            text += (char)(0xE0 | code >> 12);
            text += (char)(0x80 | ((code >> 6) & 0x3F));
            text += (char)(0x80 | (code & 0x3F));
        } else {
            text += (char)(0xF0 | code >> 18);
            text += (char)(0x80 | ((code >> 12) & 0x3F));
            text += (char)(0x80 | ((code >> 6) & 0x3F));
            text += (char)(0x80 | (code & 0x3F));
        }
    }
    return text;
}

static void ReadStringTable(const uint8_t *data, const VersionNode &table, VersionSummary *summary)
{
    summary->table = Utf8Of(table.key);
    VersionNode item;
    // Stops at the first child that fails to read. Each value ends at its valueLength in units,
    // its first zero unit or the node's end, whichever comes first.
    for (size_t at = table.children; at < table.end && ReadNode(data, at, table.end, &item); at = Align4(item.end)) {
        std::u16string value;
        for (size_t p = item.value; p + 2 <= item.end && p < item.value + 2 * (size_t)item.valueLength; p += 2) {
            if (LoadLe16(data + p) == 0)
                break;
            value += (char16_t)LoadLe16(data + p);
        }
        summary->strings.push_back(VersionString{Utf8Of(item.key), Utf8Of(value)});
    }
}

bool ReadVersionInfo(const uint8_t *data, size_t size, VersionSummary *summary)
{
    VersionNode root, child, table;
    summary->hasFixed = false;
    summary->strings.clear();
    summary->table.clear();
    if (!ReadNode(data, 0, size, &root) || root.key != u"VS_VERSION_INFO")
        return false;
    // The fixed part is read only when the value is large enough and starts with the signature. In
    // each little-endian 32-bit field, the high half sits at offset +2, so +10 is the major file
    // part and +8 the next one.
    if (root.valueLength >= VERSION_FIXED_SIZE && LoadLe32(data + root.value) == VERSION_SIGNATURE) {
        const uint8_t *fixed = data + root.value;
        summary->hasFixed = true;
        for (int i = 0; i < 2; i++) {
            summary->fileVersion[2 * i] = LoadLe16(fixed + 10 + 4 * i);
            summary->fileVersion[2 * i + 1] = LoadLe16(fixed + 8 + 4 * i);
            summary->productVersion[2 * i] = LoadLe16(fixed + 18 + 4 * i);
            summary->productVersion[2 * i + 1] = LoadLe16(fixed + 16 + 4 * i);
        }
    }
    // Only the first StringFileInfo and its first table are read; VarFileInfo is skipped. A tree
    // without strings still returns true.
    for (size_t at = root.children; at < root.end && ReadNode(data, at, root.end, &child); at = Align4(child.end)) {
        if (child.key == u"StringFileInfo" && ReadNode(data, child.children, child.end, &table)) {
            ReadStringTable(data, table, summary);
            break;
        }
    }
    return true;
}
