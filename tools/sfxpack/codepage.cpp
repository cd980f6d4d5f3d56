// Code-page conversion (see codepage.h).  The system converts (platform.h),
// refusing what a page cannot hold, which is exactly the check the packer
// needs before it writes a text or a name; what is made of a refusal is
// decided here, the same on every system.
#include "codepage.h"

#include "platform.h"
#include "util/utf8.h"

#include <stdint.h>
#include <stdio.h>

#include <vector>

bool CodePageSupported(int codePage)
{
    return PlatformCodePageKnown(codePage);
}

bool IsDoubleByteCodePage(int codePage)
{
    // Exactly these five numbers count as double-byte; every other number gives false, whether or
    // not the system knows it.
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950 || codePage == 1361;
}

// Length of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
static size_t Utf8SequenceLength(unsigned char lead)
{
    // This is looser than a validator: leads from 0x80 to 0xBF and from 0xF8 up count as single
    // bytes, and continuation bytes are not checked.
    if (lead >= 0xF0 && lead < 0xF8)
        return 4;
    if (lead >= 0xE0)
        return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

static std::string DescribeCharacter(const std::string &text, size_t at)
{
    unsigned char lead = (unsigned char)text[at];
    size_t length = Utf8SequenceLength(lead);
    if (at + length > text.size())
        length = 1;
    // Example: 日 is E6 97 A5. The lead gives length 3, so its bits are E6 & (0x7F >> 3) = 6; then
    // (6 << 6) | 0x17 = 0x197, and (0x197 << 6) | 0x25 = 0x65E5. A sequence running past the end
    // is shown as a lone byte.
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t i = 1; i < length; i++)
        code = (code << 6) | ((unsigned char)text[at + i] & 0x3F);
    char buffer[64];
    if (length == 1 && lead >= 0x80) {
        snprintf(buffer, sizeof buffer, "the byte 0x%02X, which is not UTF-8", lead);
        return buffer;
    }
    snprintf(buffer, sizeof buffer, "U+%04X '%s'", code, text.substr(at, length).c_str());
    return buffer;
}

bool IsUtf8Text(const std::string &text)
{
    // One UTF-16 unit per input byte, plus one, gives room for any valid UTF-8, so a negative
    // result is read as rejection.
    std::vector<uint16_t> wide(text.size() + 1);
    return Utf8ToWide((const uint8_t *)text.data(), (uint32_t)text.size(), wide.data(), (uint32_t)wide.size()) >= 0;
}

bool EncodeText(const std::string &text, int codePage, std::string *encoded, std::string *problem)
{
    if (!PlatformCodePageKnown(codePage)) {
        *problem = "code page " + std::to_string(codePage) + " is not known to the system";
        return false;
    }
    // failedAt is a byte offset into `text`, which DescribeCharacter starts from.
    size_t failedAt = 0;
    bool done = PlatformEncodeText(text, codePage, encoded, &failedAt);
    if (!done)
        *problem = DescribeCharacter(text, failedAt);
    return done;
}

static std::string Escape(const std::string &text)
{
    std::string result;
    for (unsigned char c : text) {
        if (c == '\\' || c == '"') {
            result += '\\';
            result += (char)c;
        } else if (c == '\r') {
            result += "\\r";
        } else if (c == '\n') {
            result += "\\n";
        } else if (c == '\t') {
            result += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            snprintf(escape, sizeof escape, "\\x%02X", c);
            result += escape;
        } else {
            result += (char)c;
        }
    }
    return result;
}

// Converts run by run; a byte the page leaves undefined becomes \xNN when
// escaping, else U+FFFD.
static std::string Decode(const std::string &bytes, int codePage, bool escape)
{
    bool known = PlatformCodePageKnown(codePage);
    std::string result;
    size_t at = 0;
    while (at < bytes.size()) {
        std::string decoded;
        size_t failedAt = 0;
        // Each pass converts the rest from `at` and appends whatever came back. After a failing
        // byte, failedAt is relative to the substring, so it is added to `at`, that byte alone is
        // replaced, and decoding resumes. For a page the system does not know, done stays false
        // with failedAt 0, so every byte is replaced.
        bool done = known && PlatformDecodeText(bytes.substr(at), codePage, &decoded, &failedAt);
        result += escape ? Escape(decoded) : decoded;
        if (done)
            break;
        at += failedAt;
        char shown[8];
        snprintf(shown, sizeof shown, "\\x%02X", (unsigned char)bytes[at]);
        result += escape ? shown : "\xEF\xBF\xBD";
        at++;
    }
    return result;
}

std::string DecodeForDisplay(const std::string &bytes, int codePage)
{
    return Decode(bytes, codePage, true);
}

std::string DecodeText(const std::string &bytes, int codePage)
{
    return Decode(bytes, codePage, false);
}

std::string WithCrLf(const std::string &text)
{
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        // Example: "a\r\nb\rc\n" becomes "a\r\nb\r\nc\r\n"; a CR LF pair stays one break rather
        // than two.
        char c = text[i];
        if (c == '\r' || c == '\n') {
            result += "\r\n";
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                i++;
        } else {
            result += c;
        }
    }
    return result;
}
