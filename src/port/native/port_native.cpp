// Native stand-ins for the platform services of src/port/port.h, so the
// portable core runs in unit tests, fuzzers and benchmarks on Linux.  The code
// pages are those of a US-English Windows, OEM 437 and ANSI 1252, unless a
// test (or sfxpack, judging names for another system) sets others.
#include "port/port.h"
#include "port/native/port_native.h"
#include "port/native/pagecodec.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failCountdown;
static int liveBlocks;
static const char *separatorText = ",";

void PortNativeFailAllocation(int nth) { failCountdown = nth; }
int PortNativeLiveBlocks(void) { return liveBlocks; }
void PortNativeSetSeparator(const char *separator) { separatorText = separator; }

void *PortAlloc(size_t size)
{
    if (failCountdown > 0 && --failCountdown == 0)
        return NULL;
    // Junk-fill new blocks so nothing comes to rely on cleared memory.
    void *block = malloc(size ? size : 1);
    if (block) {
        memset(block, 0xA5, size);
        liveBlocks++;
    }
    return block;
}

void PortFree(void *block)
{
    if (block) {
        liveBlocks--;
        free(block);
    }
}

// Code page 437 bytes 0x80-0xFF as Unicode, for the OEM conversion.
static const unsigned short CP437_HIGH[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

// Code page 1252 bytes 0x80-0x9F as Unicode (0 = unassigned); 0xA0-0xFF are Latin-1.
static const unsigned short CP1252_80[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0};

// One code page as the conversions read it: what each single byte stands
// for, and which bytes lead a double-byte character.  The defaults, 437 and
// 1252, are built from the tables above; any other page from the system's
// converter (pagecodec.h).
struct NativeCodePage {
    int number;
    uint16_t units[256];            // a single byte's character (a lead byte's is not used)
    bool lead[256];                 // the byte leads a double-byte character
    PageCodec *codec;               // double-byte pages: their converter, else null
};

static NativeCodePage oemPage, ansiPage;
static bool pagesReady;
static bool ansiIsUtf8;

static void SetTablePage(NativeCodePage *page, int number)
{
    page->number = number;
    page->codec = 0;
    for (int b = 0; b < 256; b++) {
        page->lead[b] = false;
        if (b < 0x80)
            page->units[b] = (uint16_t)b;
        else if (number == 437)
            page->units[b] = CP437_HIGH[b - 0x80];
        else
            // Windows gives the five bytes 1252 leaves unassigned the C1
            // control of the same value.
            page->units[b] = b < 0xA0 && CP1252_80[b - 0x80] ? CP1252_80[b - 0x80] : (uint16_t)b;
    }
}

static void ReadyPages(void)
{
    if (pagesReady)
        return;
    SetTablePage(&oemPage, 437);
    SetTablePage(&ansiPage, 1252);
    pagesReady = true;
}

static bool SetCodecPage(NativeCodePage *page, int number)
{
    PageCodec *codec = PageCodecOpen(number);
    if (!codec)
        return false;
    bool doubleByte = false;
    page->number = number;
    for (int b = 0; b < 256; b++) {
        char byte = (char)b;
        uint16_t unit;
        int result = PageCodecToWide(codec, &byte, 1, &unit);
        page->lead[b] = false;
        if (result == PAGECODEC_OK)
            page->units[b] = unit;
        else if (result == PAGECODEC_INCOMPLETE && b >= 0x80)
            page->lead[b] = doubleByte = true;
        else
            page->units[b] = b < 0xA0 ? (uint16_t)b : 0xFFFD;
    }
    // A single-byte page converts by its table alone.
    page->codec = doubleByte ? codec : 0;
    if (!doubleByte)
        PageCodecClose(codec);
    return true;
}

static void ReleasePage(NativeCodePage *page)
{
    if (page->codec)
        PageCodecClose(page->codec);
    page->codec = 0;
}

static bool SetPage(NativeCodePage *page, int number)
{
    ReleasePage(page);
    if (number == 437 || number == 1252) {
        SetTablePage(page, number);
        return true;
    }
    return SetCodecPage(page, number);
}

bool PortNativeSetCodePages(int oem, int ansi)
{
    ReadyPages();
    bool known = SetPage(&oemPage, oem);
    known = SetPage(&ansiPage, ansi) && known;
    if (!known) {
        SetPage(&oemPage, 437);
        SetPage(&ansiPage, 1252);
    }
    return known;
}

void PortNativeSetAnsiUtf8(bool utf8) { ansiIsUtf8 = utf8; }

// Bytes of `page` to UTF-16 units, as MultiByteToWideChar without flags
// reads them: a double-byte character the page does not define, or a lead
// byte at the end, becomes U+FFFD.  -1 when the units do not fit.
static int32_t PageToWide(const NativeCodePage *page, const char *text, uint32_t length, uint16_t *dest,
                          uint32_t capacity)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)text[i];
        if (n >= capacity)
            return -1;
        if (!page->lead[c]) {
            dest[n++] = page->units[c];
            continue;
        }
        uint16_t unit = 0xFFFD;
        if (i + 1 < length && PageCodecToWide(page->codec, text + i, 2, &unit) != PAGECODEC_OK)
            unit = 0xFFFD;
        i += i + 1 < length ? 1 : 0;
        dest[n++] = unit;
    }
    return (int32_t)n;
}

// One unit in `page`: 1 or 2 bytes, or PORT_UNMAPPABLE.  Only an exact
// mapping counts, one that reads back as the same unit.
static int UnitToPage(const NativeCodePage *page, uint16_t unit, char bytes[2])
{
    if (unit < 0x80) {
        bytes[0] = (char)unit;
        return 1;
    }
    for (int b = 0x80; b < 256; b++) {
        if (!page->lead[b] && page->units[b] == unit) {
            bytes[0] = (char)b;
            return 1;
        }
    }
    if (!page->codec || (unit >= 0xD800 && unit <= 0xDFFF))
        return PORT_UNMAPPABLE;
    if (PageCodecFromWide(page->codec, unit, bytes) != 2)
        return PORT_UNMAPPABLE;
    uint16_t back;
    if (PageToWide(page, bytes, 2, &back, 1) != 1 || back != unit)
        return PORT_UNMAPPABLE;
    return 2;
}

void PortOemToAnsi(char *text, uint32_t length)
{
    // For reports only.  Characters without an exact ANSI twin become '?';
    // Windows maps some of them to look-alikes instead, which no test
    // relies on.  A double-byte character keeps its length as '?' bytes.
    ReadyPages();
    if (oemPage.number == ansiPage.number && !ansiIsUtf8)
        return;
    for (uint32_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)text[i];
        if (c < 0x80)
            continue;
        char bytes[2];
        if (oemPage.lead[c] || UnitToPage(&ansiPage, oemPage.units[c], bytes) != 1 || ansiIsUtf8)
            text[i] = '?';
        else
            text[i] = bytes[0];
    }
}

// UTF-16 to UTF-8, for the UTF-8 ANSI code page of current Windows.
static int32_t WideToUtf8(const uint16_t *text, uint32_t units, char *dest, uint32_t capacity)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < units; i++) {
        uint32_t code = text[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            code = 0x10000 + ((code - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (code >= 0xD800 && code <= 0xDFFF)
            return PORT_UNMAPPABLE;
        unsigned char bytes[4];
        uint32_t count;
        if (code < 0x80) { bytes[0] = (unsigned char)code; count = 1; }
        else if (code < 0x800) { bytes[0] = (unsigned char)(0xC0 | (code >> 6)); count = 2; }
        else if (code < 0x10000) { bytes[0] = (unsigned char)(0xE0 | (code >> 12)); count = 3; }
        else { bytes[0] = (unsigned char)(0xF0 | (code >> 18)); count = 4; }
        for (uint32_t k = 1; k < count; k++)
            bytes[k] = (unsigned char)(0x80 | ((code >> (6 * (count - 1 - k))) & 0x3F));
        if (capacity - n < count)
            return PORT_NO_ROOM;
        memcpy(dest + n, bytes, count);
        n += count;
    }
    return (int32_t)n;
}

// The code point of the UTF-8 sequence at `at` (`left` bytes there) and its
// length, or 0 when no valid sequence starts there.
static uint32_t DecodeUtf8(const uint8_t *at, uint32_t left, uint32_t *code)
{
    static const uint32_t MIN[] = {0, 0, 0x80, 0x800, 0x10000};
    uint32_t count = at[0] < 0x80 ? 1 : at[0] >= 0xF8 ? 0 : at[0] >= 0xF0 ? 4 : at[0] >= 0xE0 ? 3 : at[0] >= 0xC0 ? 2 : 0;
    if (count == 0 || count > left)
        return 0;
    uint32_t value = count == 1 ? at[0] : at[0] & (0x7F >> count);
    for (uint32_t k = 1; k < count; k++) {
        if ((at[k] & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (at[k] & 0x3F);
    }
    if (value < MIN[count] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return count;
}

// UTF-8 to UTF-16 as MultiByteToWideChar(CP_UTF8) reads it without flags:
// every byte that starts no valid sequence becomes U+FFFD.
static int32_t Utf8TextToWide(const char *text, uint32_t length, uint16_t *dest, uint32_t capacity)
{
    uint32_t n = 0;
    for (uint32_t i = 0; i < length;) {
        uint32_t code = 0xFFFD;
        uint32_t count = DecodeUtf8((const uint8_t *)text + i, length - i, &code);
        if (count == 0) {
            code = 0xFFFD;
            count = 1;
        }
        if (n + (code >= 0x10000 ? 2 : 1) > capacity)
            return -1;
        if (code >= 0x10000) {
            dest[n++] = (uint16_t)(0xD800 + ((code - 0x10000) >> 10));
            dest[n++] = (uint16_t)(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            dest[n++] = (uint16_t)code;
        }
        i += count;
    }
    return (int32_t)n;
}

int32_t PortWideToAnsi(const uint16_t *text, uint32_t units, char *dest, uint32_t capacity)
{
    ReadyPages();
    if (ansiIsUtf8)
        return WideToUtf8(text, units, dest, capacity);
    uint32_t n = 0;
    for (uint32_t i = 0; i < units; i++) {
        char bytes[2];
        int count = UnitToPage(&ansiPage, text[i], bytes);
        if (count < 0)
            return PORT_UNMAPPABLE;
        if (capacity - n < (uint32_t)count)
            return PORT_NO_ROOM;
        for (int k = 0; k < count; k++)
            dest[n++] = bytes[k];
    }
    return (int32_t)n;
}

int32_t PortAnsiToWide(const char *text, uint32_t length, uint16_t *dest, uint32_t capacity)
{
    ReadyPages();
    if (ansiIsUtf8)
        return Utf8TextToWide(text, length, dest, capacity);
    return PageToWide(&ansiPage, text, length, dest, capacity);
}

int32_t PortOemToWide(const char *text, uint32_t length, uint16_t *dest, uint32_t capacity)
{
    ReadyPages();
    return PageToWide(&oemPage, text, length, dest, capacity);
}

int PortIsLeadByte(uint8_t byte)
{
    ReadyPages();
    return !ansiIsUtf8 && ansiPage.lead[byte];
}

int PortIsOemLeadByte(uint8_t byte)
{
    ReadyPages();
    return oemPage.lead[byte];
}

int PortThousandsSeparator(char separator[5])
{
    if (!separatorText)
        return 0;
    size_t n = strlen(separatorText);
    if (n + 1 > 5)
        return 0;
    memcpy(separator, separatorText, n + 1);
    return (int)n + 1;
}

int PortSavesSseRegisters(void)
{
    return 1;
}
