// Native stand-ins for the platform services of src/port/port.h, so the
// portable core runs in unit tests, fuzzers and benchmarks on Linux.  The code
// pages are those of a US-English Windows: OEM 437 and ANSI 1252.
#include "port/port.h"
#include "port/native/port_native.h"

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

// Unicode to 1252, or -1 when the code page lacks the character.
static int UnicodeToAnsi(unsigned code)
{
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
        return (int)code;
    for (int i = 0; i < 32; i++)
        if (CP1252_80[i] == code)
            return 0x80 + i;
    return -1;
}

void PortOemToAnsi(char *text, uint32_t length)
{
    // Characters without an ANSI twin become '?'; Windows maps some of them
    // to look-alikes instead, which no test relies on.
    for (uint32_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)text[i];
        if (c >= 0x80) {
            int a = UnicodeToAnsi(CP437_HIGH[c - 0x80]);
            text[i] = (char)(a < 0 ? '?' : a);
        }
    }
}

static bool ansiIsUtf8;

void PortNativeSetAnsiUtf8(bool utf8) { ansiIsUtf8 = utf8; }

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

int32_t PortWideToAnsi(const uint16_t *text, uint32_t units, char *dest, uint32_t capacity)
{
    if (ansiIsUtf8)
        return WideToUtf8(text, units, dest, capacity);
    for (uint32_t i = 0; i < units; i++) {
        int a = UnicodeToAnsi(text[i]);
        if (a < 0)
            return PORT_UNMAPPABLE;
        if (i >= capacity)
            return PORT_NO_ROOM;
        dest[i] = (char)a;
    }
    return (int32_t)units;
}

int32_t PortAnsiToWide(const char *text, uint32_t length, uint16_t *dest, uint32_t capacity)
{
    if (ansiIsUtf8) {
        // Only what the tests need: the UTF-8 forms of characters below U+0800.
        uint32_t n = 0;
        for (uint32_t i = 0; i < length; i++) {
            unsigned char c = (unsigned char)text[i];
            uint32_t code = c;
            if (c >= 0xC0 && c < 0xE0 && i + 1 < length)
                code = ((c & 0x1F) << 6) | ((unsigned char)text[++i] & 0x3F);
            else if (c >= 0x80)
                return -1;
            if (n >= capacity)
                return -1;
            dest[n++] = (uint16_t)code;
        }
        return (int32_t)n;
    }
    if (length > capacity)
        return -1;
    for (uint32_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)text[i];
        dest[i] = (uint16_t)(c >= 0x80 && c < 0xA0 ? CP1252_80[c - 0x80] : c);
    }
    return (int32_t)length;
}

int32_t PortOemToWide(const char *text, uint32_t length, uint16_t *dest, uint32_t capacity)
{
    if (length > capacity)
        return -1;
    for (uint32_t i = 0; i < length; i++) {
        unsigned char c = (unsigned char)text[i];
        dest[i] = c >= 0x80 ? CP437_HIGH[c - 0x80] : c;
    }
    return (int32_t)length;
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
