// The byte loops of util/bytes.h, out of line so that the attribute that
// keeps them loops applies (an inlined copy would take its caller's options).
#include "util/bytes.h"

SFX_PLAIN_LOOP void *MoveBytes(void *dest, const void *source, size_t count)
{
    unsigned char *d = (unsigned char *)dest;
    const unsigned char *s = (const unsigned char *)source;
    size_t from = (size_t)s, to = (size_t)d;
    // A destination that starts inside the source would overwrite bytes
    // before they are read when copied upward.
    if (to > from && to - from < count) {
        while (count--)
            d[count] = s[count];
    } else {
        for (size_t i = 0; i < count; i++)
            d[i] = s[i];
    }
    return dest;
}

SFX_PLAIN_LOOP void *FillBytes(void *dest, int value, size_t count)
{
    unsigned char *d = (unsigned char *)dest;
    for (size_t i = 0; i < count; i++)
        d[i] = (unsigned char)value;
    return dest;
}

SFX_PLAIN_LOOP void CopyBytes(uint8_t *dest, const uint8_t *source, uint32_t count)
{
    for (; count >= 32; count -= 32) {
        Move16(dest, source);
        Move16(dest + 16, source + 16);
        dest += 32;
        source += 32;
    }
    while (count--)
        *dest++ = *source++;
}
