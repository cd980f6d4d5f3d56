// MaskHiddenCharacters and EscapeHiddenCharacters: one rule for every
// label that shows a name, and for the log.
#include "util/visible.h"

enum {
    TAG_HIGH = 0xDB40,          // the high surrogate of U+E0000-U+E03FF
    TAG_LOW_FIRST = 0xDC00,     // U+E0000
    TAG_LOW_LAST = 0xDC7F       // U+E007F
};

// Ranges of hidden units, first and last, in ascending order.
static const uint16_t HIDDEN_RANGES[][2] = {
    {0x0000, 0x001F}, {0x007F, 0x009F}, {0x00AD, 0x00AD}, {0x061C, 0x061C}, {0x180E, 0x180E},
    {0x200B, 0x200F}, {0x2028, 0x202E}, {0x2060, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB},
};

bool IsHiddenUnit(uint16_t unit)
{
    for (const uint16_t *range : HIDDEN_RANGES) {
        if (unit < range[0])
            return false;
        if (unit <= range[1])
            return true;
    }
    return false;
}

// The units of the hidden character at text[at]: 2 for a tag character, 1
// for a hidden unit, 0 for any other.
static uint32_t HiddenLength(const uint16_t *text, uint32_t length, uint32_t at)
{
    if (text[at] == TAG_HIGH && at + 1 < length && text[at + 1] >= TAG_LOW_FIRST && text[at + 1] <= TAG_LOW_LAST)
        return 2;
    return IsHiddenUnit(text[at]) ? 1 : 0;
}

uint32_t MaskHiddenCharacters(uint16_t *text, uint32_t length)
{
    uint32_t write = 0;
    for (uint32_t read = 0; read < length; read++) {
        uint32_t hidden = HiddenLength(text, length, read);
        text[write++] = hidden ? '?' : text[read];
        if (hidden == 2)
            read++;
    }
    return write;
}

uint32_t EscapeHiddenCharacters(const uint16_t *text, uint32_t length, uint16_t *out)
{
    uint32_t n = 0;
    for (uint32_t read = 0; read < length; read++) {
        uint32_t code = text[read];
        uint32_t hidden = HiddenLength(text, length, read);
        if (code == '\r' || code == '\n' || code == '\t') {
            out[n++] = ' ';
        } else if (!hidden) {
            out[n++] = (uint16_t)code;
        } else {
            if (hidden == 2)
                code = 0xE0000 + (text[++read] - TAG_LOW_FIRST);
            out[n++] = '\\';
            out[n++] = 'u';
            out[n++] = '{';
            for (int shift = code > 0xFFFF ? 16 : 12; shift >= 0; shift -= 4)
                out[n++] = (uint16_t)"0123456789ABCDEF"[(code >> shift) & 0xF];
            out[n++] = '}';
        }
    }
    return n;
}
