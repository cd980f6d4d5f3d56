// Finds and checks the appended header inside an executable image.  Shared by
// the stub's OpenArchive and `sfxpack --inspect`; every read is bounds-checked
// against the image size, so a crafted or truncated file can never make the
// stub read outside its mapped view.
#include "archive/sfxheader.h"
#include "archive/zipdir.h"
#include "util/bytes.h"

enum {
    PE_SIGNATURE = 0x00004550,       // "PE\0\0"
    MZ_SIGNATURE = 0x5A4D,           // "MZ"
    COFF_HEADER_SIZE = 20,
    OPT_MAGIC_PE32PLUS = 0x20B,
    SECTION_HEADER_SIZE = 40
};

// Where the text at `at` ends: the offset of its terminator, or `size` when
// it has none inside the image.
static uint64_t TextEnd(const uint8_t *image, uint32_t size, uint64_t at)
{
    while (at < size && image[at] != 0)
        at++;
    return at;
}

int FindOverlayStart(const uint8_t *image, uint32_t size, uint32_t *overlayStart)
{
    if (!InBounds(0, 2, size) || LoadLe16(image) != MZ_SIGNATURE)
        return SFXCHECK_NO_MZ;
    if (!InBounds(60, 4, size))
        return SFXCHECK_NO_PE;
    uint32_t pe = LoadLe32(image + 60);
    if (!InBounds(pe, 4, size) || LoadLe32(image + pe) != PE_SIGNATURE)
        return SFXCHECK_NO_PE;

    // From here on a short read means the image was cut off.
    uint64_t coff = (uint64_t)pe + 4;
    uint64_t opt = coff + COFF_HEADER_SIZE;
    if (!InBounds(opt, 2, size))
        return SFXCHECK_INCOMPLETE;
    bool plus = LoadLe16(image + opt) == OPT_MAGIC_PE32PLUS;
    uint32_t fixedPart = plus ? 112 : 96;      // optional header before its data directories
    uint32_t rvaCountAt = plus ? 108 : 92;      // NumberOfRvaAndSizes
    if (!InBounds(opt, fixedPart, size))
        return SFXCHECK_INCOMPLETE;

    uint32_t sections = LoadLe16(image + coff + 2);
    uint32_t total = LoadLe32(image + opt + 60); // SizeOfHeaders
    uint64_t table = opt + fixedPart + 8 * (uint64_t)LoadLe32(image + opt + rvaCountAt);
    if (!InBounds(table, (uint64_t)sections * SECTION_HEADER_SIZE, size))
        return SFXCHECK_INCOMPLETE;
    for (uint32_t i = 0; i < sections; i++)
        total += LoadLe32(image + table + i * SECTION_HEADER_SIZE + 16); // SizeOfRawData, 32-bit sum
    *overlayStart = total;
    return SFXCHECK_OK;
}

const char *GetHeaderText(const uint8_t *image, uint32_t size, const uint8_t *header, uint32_t fieldOffset)
{
    int64_t at = (int64_t)(header - image) + (int16_t)LoadLe16(header + fieldOffset);
    if (at < 0 || TextEnd(image, size, (uint64_t)at) >= size)
        return 0;
    return (const char *)image + at;
}

// The registry block: a 32-bit root key, then the sub-key and value-name
// texts, each of which must end inside the image.
static bool RegistryBlockFits(const uint8_t *image, uint32_t size, const char *block)
{
    uint64_t at = (uint64_t)((const uint8_t *)block - image);
    if (!InBounds(at, 4, size))
        return false;
    at += 4;
    for (int text = 0; text < 2; text++) {
        at = TextEnd(image, size, at);
        if (at >= size)
            return false;
        at++;
    }
    return true;
}

// Every header text the stub may read must lie in the image and end there.
static int CheckHeaderTexts(const uint8_t *image, uint32_t size, const uint8_t *header)
{
    static const uint8_t ALWAYS[] = {SFXH_TITLE, SFXH_FOLDER, SFXH_DESCRIPTION, SFXH_ABOUT_TEXT, SFXH_START_BUTTON};
    for (unsigned i = 0; i < sizeof ALWAYS; i++)
        if (!GetHeaderText(image, size, header, ALWAYS[i]))
            return SFXCHECK_INCOMPLETE;

    if ((int32_t)LoadLe32(header + SFXH_PROMPT_KIND) != SFXP_NONE &&
        (!GetHeaderText(image, size, header, SFXH_PROMPT_CAPTION) ||
         !GetHeaderText(image, size, header, SFXH_PROMPT_TEXT)))
        return SFXCHECK_INCOMPLETE;

    uint32_t base = LoadLe32(header + SFXH_FLAGS) & SFXF_BASE_MASK;
    if (base == SFXB_ENVIRONMENT || base == SFXB_REGISTRY) {
        const char *source = GetHeaderText(image, size, header, SFXH_BASE_SOURCE);
        if (!source || (base == SFXB_REGISTRY && !RegistryBlockFits(image, size, source)))
            return SFXCHECK_INCOMPLETE;
    }

    if (LoadLe16(header + SFXH_HAS_COMMAND) != 0) {
        if (TextEnd(image, size, (uint64_t)(header - image) + SFXH_COMMAND_TEXT) >= size)
            return SFXCHECK_INCOMPLETE;
    }
    return SFXCHECK_OK;
}

int CheckSfxImage(const uint8_t *image, uint32_t size, uint32_t fileSize, const uint8_t **header)
{
    uint32_t overlay;
    int result = FindOverlayStart(image, size, &overlay);
    if (result != SFXCHECK_OK)
        return result;
    if (!InBounds(overlay, SFX_HEADER_FIXED, size))
        return SFXCHECK_INCOMPLETE;
    const uint8_t *h = image + overlay;
    if (LoadLe32(h + SFXH_MAGIC) != SFX_MAGIC)
        return SFXCHECK_NO_MAGIC;
    // Summed without wrap-around: a huge offset is outside the file, never a
    // position that wraps back into it.
    uint64_t end = (uint64_t)overlay + LoadLe32(h + SFXH_ARCHIVE_OFFSET) + LoadLe32(h + SFXH_END_RECORD_OFFSET);
    if (!InBounds(end, ZIP_END_SIZE, fileSize))
        return SFXCHECK_INCOMPLETE;
    result = CheckHeaderTexts(image, size, h);
    if (result != SFXCHECK_OK)
        return result;
    *header = h;
    return SFXCHECK_OK;
}
