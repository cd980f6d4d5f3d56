// The code-page converter on iconv (see pagecodec.h), which knows the
// Windows pages as "CPnnnn".
#include "port/native/pagecodec.h"

#include <errno.h>
#include <iconv.h>
#include <stdio.h>
#include <stdlib.h>

// Both iconv descriptors are opened by PageCodecOpen and closed together by PageCodecClose.
struct PageCodec {
    iconv_t toWide;                 // CPnnnn to UTF-16LE
    iconv_t fromWide;               // and back
};

PageCodec *PageCodecOpen(int number)
{
    char name[16];
    snprintf(name, sizeof name, "CP%d", number);
    iconv_t toWide = iconv_open("UTF-16LE", name);
    iconv_t fromWide = iconv_open(name, "UTF-16LE");
    // Both directions must open; when either fails, the one that did open is closed and the page
    // counts as unknown, so the caller gets null.
    PageCodec *codec = toWide != (iconv_t)-1 && fromWide != (iconv_t)-1 ? (PageCodec *)malloc(sizeof *codec) : 0;
    if (!codec) {
        if (toWide != (iconv_t)-1)
            iconv_close(toWide);
        if (fromWide != (iconv_t)-1)
            iconv_close(fromWide);
        return 0;
    }
    codec->toWide = toWide;
    codec->fromWide = fromWide;
    return codec;
}

void PageCodecClose(PageCodec *codec)
{
    iconv_close(codec->toWide);
    iconv_close(codec->fromWide);
    free(codec);
}

int PageCodecToWide(PageCodec *codec, const char *bytes, size_t length, uint16_t *unit)
{
    // Resetting the descriptor first keeps state left by an earlier call from changing this
    // character.
    iconv(codec->toWide, 0, 0, 0, 0);
    char *in = (char *)bytes;
    char *out = (char *)unit;
    size_t inLeft = length, outLeft = 2;
    if (iconv(codec->toWide, &in, &inLeft, &out, &outLeft) == (size_t)-1)
        return errno == EINVAL ? PAGECODEC_INCOMPLETE : PAGECODEC_INVALID;
    // A character needing a surrogate pair fails above with E2BIG and is read as invalid; output
    // short of two bytes is invalid too.
    return outLeft == 0 ? PAGECODEC_OK : PAGECODEC_INVALID;
}

int PageCodecFromWide(PageCodec *codec, uint16_t unit, char bytes[2])
{
    iconv(codec->fromWide, 0, 0, 0, 0);
    char *in = (char *)&unit, *out = bytes;
    size_t inLeft = 2, outLeft = 2;
    if (iconv(codec->fromWide, &in, &inLeft, &out, &outLeft) == (size_t)-1)
        return -1;
    // Two bytes of room minus those left: one left means a single-byte character.
    return (int)(2 - outLeft);
}
