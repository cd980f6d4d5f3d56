// Strict UTF-8 to UTF-16 (RFC 3629): the shortest form only, no encoded
// surrogates, nothing past U+10FFFF.  A lenient decoder would let two byte
// sequences name the same file and slip a separator or a dot past the checks.
#include "util/utf8.h"

bool IsAsciiText(const uint8_t *text, uint32_t length)
{
    for (uint32_t i = 0; i < length; i++)
        if (text[i] >= 0x80)
            return false;
    return true;
}

// The sequence length a lead byte announces (0 for a byte that cannot lead)
// and the smallest code point that length may carry.
static uint32_t SequenceLength(uint8_t lead, uint32_t *code, uint32_t *minimum)
{
    if (lead < 0x80) {
        *code = lead;
        *minimum = 0;
        return 1;
    }
    if ((lead & 0xE0) == 0xC0) {
        *code = lead & 0x1F;
        *minimum = 0x80;
        return 2;
    }
    if ((lead & 0xF0) == 0xE0) {
        *code = lead & 0x0F;
        *minimum = 0x800;
        return 3;
    }
    if ((lead & 0xF8) == 0xF0) {
        *code = lead & 0x07;
        *minimum = 0x10000;
        return 4;
    }
    return 0;
}

int32_t Utf8ToWide(const uint8_t *text, uint32_t length, uint16_t *dest, uint32_t capacity)
{
    uint32_t units = 0;
    uint32_t i = 0;
    while (i < length) {
        uint32_t code, minimum;
        uint32_t n = SequenceLength(text[i], &code, &minimum);
        if (n == 0 || n > length - i)
            return UTF8_INVALID;
        for (uint32_t k = 1; k < n; k++) {
            if ((text[i + k] & 0xC0) != 0x80)
                return UTF8_INVALID;
            code = (code << 6) | (text[i + k] & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return UTF8_INVALID;
        i += n;
        uint32_t needed = code >= 0x10000 ? 2 : 1;
        if (capacity - units < needed)
            return UTF8_TOO_LONG;
        if (needed == 2) {
            code -= 0x10000;
            dest[units++] = (uint16_t)(0xD800 | (code >> 10));
            dest[units++] = (uint16_t)(0xDC00 | (code & 0x3FF));
        } else {
            dest[units++] = (uint16_t)code;
        }
    }
    return (int32_t)units;
}
