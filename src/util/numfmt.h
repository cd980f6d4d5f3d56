// Decimal text of 64-bit counts, with the user's thousands separator.
#ifndef SFX_NUMFMT_H
#define SFX_NUMFMT_H

#include <stdint.h>

enum { NUMBER_TEXT_SIZE = 52 };   // every caller's buffer: 19 digits, 6 separators of up to 4 characters, terminator

void Int64ToDecimal(uint32_t low, uint32_t high, char *buffer);
char *FormatNumber(char *buffer, uint32_t low, uint32_t high);

#endif
