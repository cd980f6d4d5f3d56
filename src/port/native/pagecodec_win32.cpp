// The code-page converter on the Win32 calls (see pagecodec.h), for the
// Windows build of sfxpack.  It answers as the iconv one does: bytes that
// a single-byte page leaves undefined, which Windows reads as the C1 control
// of the same value or a private-use character, are refused as iconv
// refuses them.
#include "port/native/pagecodec.h"

#include <windows.h>

#include <stdlib.h>

struct PageCodec {
    UINT number;
};

PageCodec *PageCodecOpen(int number)
{
    if (number <= 0 || number >= 65000 || !IsValidCodePage((UINT)number))
        return 0;
    PageCodec *codec = (PageCodec *)malloc(sizeof *codec);
    if (codec)
        codec->number = (UINT)number;
    return codec;
}

void PageCodecClose(PageCodec *codec)
{
    free(codec);
}

static bool IsStandIn(unsigned char byte, uint16_t unit)
{
    return (byte >= 0x80 && byte <= 0x9F && unit == byte) || (unit >= 0xE000 && unit <= 0xF8FF);
}

int PageCodecToWide(PageCodec *codec, const char *bytes, size_t length, uint16_t *unit)
{
    unsigned char lead = (unsigned char)bytes[0];
    if (length == 1 && IsDBCSLeadByteEx(codec->number, lead))
        return PAGECODEC_INCOMPLETE;
    wchar_t units[2];
    if (MultiByteToWideChar(codec->number, MB_ERR_INVALID_CHARS, bytes, (int)length, units, 2) != 1)
        return PAGECODEC_INVALID;
    if (length == 1 && IsStandIn(lead, (uint16_t)units[0]))
        return PAGECODEC_INVALID;
    *unit = (uint16_t)units[0];
    return PAGECODEC_OK;
}

int PageCodecFromWide(PageCodec *codec, uint16_t unit, char bytes[2])
{
    wchar_t wide = (wchar_t)unit;
    BOOL usedDefault = FALSE;
    int made = WideCharToMultiByte(codec->number, WC_NO_BEST_FIT_CHARS, &wide, 1, bytes, 2, 0, &usedDefault);
    return made > 0 && !usedDefault ? made : -1;
}
