// MaskHiddenCharacters: one rule for every label that shows a name.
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

uint32_t MaskHiddenCharacters(uint16_t *text, uint32_t length)
{
    uint32_t write = 0;
    for (uint32_t read = 0; read < length; read++) {
        uint16_t unit = text[read];
        if (unit == TAG_HIGH && read + 1 < length && text[read + 1] >= TAG_LOW_FIRST &&
            text[read + 1] <= TAG_LOW_LAST) {
            read++;
            unit = '?';
        } else if (IsHiddenUnit(unit)) {
            unit = '?';
        }
        text[write++] = unit;
    }
    return write;
}
