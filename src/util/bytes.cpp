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

// Whole words first, indexed from the start, so that a round updates one
// register: two 16-byte words a round where they are registers of their own.
// The copies do not overlap, so on a plain i686, where a 16-byte word would
// take all four free registers, each 4-byte part is stored as soon as it is
// loaded.
#if !defined(__x86_64__) && !defined(__SSE2__)
static ALWAYS_INLINE void CopyPart(uint8_t *d, const uint8_t *s)
{
    uint32_t part;
    __builtin_memcpy(&part, s, 4);
    __builtin_memcpy(d, &part, 4);
}
#endif

SFX_PLAIN_LOOP void CopyBytes(uint8_t *dest, const uint8_t *source, uint32_t count)
{
    uint32_t words = count & ~15u, i = 0;
#if defined(__x86_64__) || defined(__SSE2__)
    for (uint32_t pairs = count & ~31u; i < pairs; i += 32) {
        Move16(dest + i, source + i);
        Move16(dest + i + 16, source + i + 16);
    }
    if (i < words) {
        Move16(dest + i, source + i);
        i += 16;
    }
#else
    for (; i < words; i += 16) {
        CopyPart(dest + i, source + i);
        CopyPart(dest + i + 4, source + i + 4);
        CopyPart(dest + i + 8, source + i + 8);
        CopyPart(dest + i + 12, source + i + 12);
    }
#endif
    for (; i < count; i++)
        dest[i] = source[i];
}
