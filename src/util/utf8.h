// Strict UTF-8 decoding for names that general purpose bit 11 marks as
// UTF-8.  Decoding here, not through the system, gives every Windows the
// same answer: Windows 95 and NT 4 reject the flags that make the system's
// conversion refuse invalid sequences.
#ifndef SFX_UTF8_H
#define SFX_UTF8_H

#include <stdint.h>

enum {
    UTF8_INVALID = -1,      // malformed, overlong, a surrogate, or past U+10FFFF
    UTF8_TOO_LONG = -2      // valid so far, but more units than `capacity`
};

// Decodes `length` bytes into UTF-16 units at `dest`.  Returns the number of
// units, or one of the UTF8_ results.
int32_t Utf8ToWide(const uint8_t *text, uint32_t length, uint16_t *dest, uint32_t capacity);

// True when every byte is 7-bit ASCII, which reads the same in UTF-8 and in
// every ANSI code page.
bool IsAsciiText(const uint8_t *text, uint32_t length);

#endif
