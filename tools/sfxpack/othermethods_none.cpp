// No decoder beside stored, deflated and Deflate64 (see othermethods.h):
// the Windows build, which has no libarchive.
#include "othermethods.h"

bool OtherDecoderReads(uint16_t)
{
    return false;
}

std::string DecodeOtherMethod(const ZipEntry &e, const uint8_t *, OtherMethodSink, void *)
{
    const char *name = e.method == 12 ? " (bzip2)" : e.method == 14 ? " (LZMA)" : e.method == 95 ? " (xz)"
                     : e.method == 98 ? " (PPMd)" : "";
    return std::string("this sfxpack reads only stored, deflated and Deflate64 data; method ") +
           std::to_string(e.method) + name + " needs the Linux sfxpack, whose --repack decodes bzip2, LZMA, xz "
           "and PPMd";
}
