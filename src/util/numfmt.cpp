// Sizes for the user (the summary, the free-space question, the overwrite
// confirmation) in decimal with the user's thousands separator.  The separator
// is asked for on every call so a change of the user's settings shows at once.
#include "util/numfmt.h"

#include "port/port.h"
#include "util/bytes.h"
#include "util/paths.h"

enum { NUMBER_GROUP = 3 };   // digits between two separators

// Writes the digits and returns how many, which spares FormatNumber a
// length loop.
static int WriteDecimal(uint32_t low, uint32_t high, char *buffer)
{
    uint64_t value = ((uint64_t)high << 32) | low;
    int count = 0;
    do {
        buffer[count++] = (char)('0' + value % 10);
        value /= 10;
    } while (value);
    buffer[count] = 0;
    for (int first = 0, last = count - 1; first < last; first++, last--) {
        char digit = buffer[first];
        buffer[first] = buffer[last];
        buffer[last] = digit;
    }
    return count;
}

void Int64ToDecimal(uint32_t low, uint32_t high, char *buffer)
{
    WriteDecimal(low, high, buffer);
}

// The separator's length; a failed query, or one whose text does not fit
// the 5-byte buffer, falls back to a single space.
static int GetSeparator(char separator[5])
{
    int result = PortThousandsSeparator(separator);
    if (result < 1 || result > 5) {
        separator[0] = ' ';
        return 1;
    }
    return result - 1;
}

char *FormatNumber(char *buffer, uint32_t low, uint32_t high)
{
    char separator[5];
    int separatorLength = GetSeparator(separator);
    int length = WriteDecimal(low, high, buffer);

    // Inserting at a digit shifts only what follows it, so walking from the
    // last digit down keeps the positions still to be visited valid.
    int counter = 0;
    for (int digit = length - 1; digit > 0; digit--) {
        if (++counter % NUMBER_GROUP != 0)
            continue;
        MoveBytes(buffer + digit + separatorLength, buffer + digit, (size_t)(length - digit + 1));
        for (int i = 0; i < separatorLength; i++)
            buffer[digit + i] = separator[i];
        length += separatorLength;
    }
    return buffer;
}
