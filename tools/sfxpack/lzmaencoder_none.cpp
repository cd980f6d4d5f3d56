// No LZMA encoder (see lzmaencoder.h): the Windows build, for which Debian
// has no liblzma to link.
#include "lzmaencoder.h"

#include "diag.h"

bool LzmaEncoderBuiltIn(void)
{
    return false;
}

bool LzmaEncodeFile(FILE *, const std::string &, uint64_t, int, FILE *, uint32_t *, uint64_t *, uint64_t *)
{
    return PackError("%s", LZMA_MISSING_MESSAGE);
}
