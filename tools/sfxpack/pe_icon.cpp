// Icon files and icon groups (see pe_icon.h).  An .ico file is a directory of
// 16-byte entries, each pointing at an image in the file; the group
// resource keeps the directory's fields in 14-byte entries that name an
// RT_ICON ordinal instead of a file offset.
#include "pe_icon.h"

#include "header.h"
#include "util/bytes.h"

#include <stdio.h>
#include <string.h>

// Reads an .ico file into a list of checked images and converts between those images and the icon
// group resource. ParseIconFile checks the 6-byte header, walks the 16-byte directory entries and
// copies each image's bytes out of the file. It then passes each image through CheckImage, which
// tells PNG from bitmap and fills a zero bit count from the image's own header. For a PNG,
// CheckImage also replaces the directory's width and height with the PNG's own. BuildIconGroup
// writes those images back as 14-byte group entries numbered from firstId in list order, and
// ReadIconGroup reads such a group back.
enum {
    ICO_HEADER = 6,
    ICO_ENTRY = 16,
    GROUP_ENTRY = 14,
    ICO_TYPE_ICON = 1,
    ICO_TYPE_CURSOR = 2,
    PNG_IHDR_END = 33                // signature, IHDR length and type, its 13 bytes, CRC
};

static const uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// Stores the message and returns false, so a check can end with a single `return Fail(...)`.
static bool Fail(std::string *problem, const std::string &text)
{
    *problem = text;
    return false;
}

// PNG stores its integers big-endian, unlike the little-endian icon directory read with LoadLe16
// and LoadLe32.
static uint32_t LoadBe32(const uint8_t *p)
{
    return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

// Only the 8-byte signature is checked; a buffer shorter than that is refused before memcmp can
// read past it.
bool IsPngImage(const uint8_t *data, size_t size)
{
    return size >= sizeof PNG_SIGNATURE && memcmp(data, PNG_SIGNATURE, sizeof PNG_SIGNATURE) == 0;
}

// What a file that is not an icon seems to be, for the refusal.
static std::string NotAnIcon(const std::vector<uint8_t> &file)
{
    // Called only after ParseIconFile has seen at least 6 bytes, so the reads of bytes 0 to 3 here
    // stay inside the file.
    if (IsPngImage(file.data(), file.size()))
        return "it is a PNG image, not an icon file (an .ico holds a directory of images; ImageMagick's "
               "convert or icotool make one)";
    if (file[0] == 'B' && file[1] == 'M')
        return "it is a bitmap (.bmp), not an icon file";
    // A cursor file has the same header as an icon except that its type field is 2.
    if (LoadLe16(file.data()) == 0 && LoadLe16(file.data() + 2) == ICO_TYPE_CURSOR)
        return "it is a cursor (.cur), not an icon file";
    return "it does not begin as an icon file does (0, then type 1)";
}

// Numbers images from 1. For a PNG that fails its header check, the size shown comes from the
// directory entry.
static std::string ImageName(uint32_t index, const IconImage &image)
{
    char text[64];
    snprintf(text, sizeof text, "image %u (%ux%u)", index + 1, image.width, image.height);
    return text;
}

// The bits per pixel a PNG's header implies, for a directory entry that
// leaves them 0.
static uint16_t PngBitCount(const uint8_t *data)
{
    // Channels per pixel, indexed by PNG colour type: grey 1, truecolour 3, palette 1, grey with
    // alpha 2, RGBA 4. Types 1 and 5 do not exist in PNG and give 0.
    static const uint8_t CHANNELS[7] = {1, 0, 3, 1, 2, 0, 4};
    // Bit depth and colour type sit at bytes 24 and 25: 8 signature bytes, then IHDR's 4-byte
    // length, 4-byte type, 4-byte width and 4-byte height. For example, depth 8 with colour type 6
    // gives 8 * 4 = 32 bits.
    uint8_t depth = data[24], colorType = data[25];
    return colorType < 7 ? (uint16_t)(depth * CHANNELS[colorType]) : 0;
}

static bool CheckImage(uint32_t index, IconImage *image, std::string *problem)
{
    const uint8_t *data = image->data.data();
    size_t size = image->data.size();
    if (IsPngImage(data, size)) {
        // The first 33 bytes hold the whole IHDR chunk, so once this passes, the reads at 16 to 25
        // are in bounds. Bytes 12 to 15 must name the chunk.
        if (size < PNG_IHDR_END || memcmp(data + 12, "IHDR", 4) != 0)
            return Fail(problem, ImageName(index, *image) + " is a PNG image without its header");
        image->png = true;
        if (image->bitCount == 0)
            image->bitCount = PngBitCount(data);
        // The PNG's own size replaces the directory's. A 512-pixel image listed as 0 (read as 256)
        // becomes 512 here, and BuildIconGroup then writes 0 for it.
        image->width = LoadBe32(data + 16);
        image->height = LoadBe32(data + 20);
        return true;
    }
    // A bitmap image begins with its info header's size: 40, 108 or 124 bytes. Fewer than 4 bytes
    // gives 0, which is refused.
    uint32_t headerSize = size >= 4 ? LoadLe32(data) : 0;
    if ((headerSize != 40 && headerSize != 108 && headerSize != 124) || size < headerSize)
        return Fail(problem, ImageName(index, *image) + " is neither a PNG image nor a bitmap");
    image->png = false;
    // The info header's bit count lies at offset 14, inside the 40 or more bytes checked above.
    if (image->bitCount == 0)
        image->bitCount = LoadLe16(data + 14);
    return true;
}

bool ParseIconFile(const std::vector<uint8_t> &file, std::vector<IconImage> *images, std::string *problem)
{
    images->clear();
    // The header holds a reserved 0, the type (1 for icons) and the image count, in 16-bit fields.
    if (file.size() < ICO_HEADER)
        return Fail(problem, "it is " + std::to_string(file.size()) + " bytes, too short for an icon file");
    if (LoadLe16(file.data()) != 0 || LoadLe16(file.data() + 2) != ICO_TYPE_ICON)
        return Fail(problem, NotAnIcon(file));
    uint32_t count = LoadLe16(file.data() + 4);
    if (count == 0)
        return Fail(problem, "it holds no images");
    // With 3 images, for example, the directory ends at 6 + 3 * 16 = 54, and each image must start
    // at or after that.
    uint64_t directoryEnd = ICO_HEADER + (uint64_t)ICO_ENTRY * count;
    if (!InBounds(0, directoryEnd, file.size()))
        return Fail(problem, "its directory lists " + std::to_string(count) + " images, but the file ends inside it");
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t *entry = file.data() + ICO_HEADER + ICO_ENTRY * i;
        IconImage image;
        // A directory byte of 0 stands for 256 pixels.
        image.width = entry[0] ? entry[0] : 256;
        image.height = entry[1] ? entry[1] : 256;
        image.colorCount = entry[2];
        // A planes value of 0 is read as 1.
        image.planes = LoadLe16(entry + 4) ? LoadLe16(entry + 4) : 1;
        image.bitCount = LoadLe16(entry + 6);
        uint32_t length = LoadLe32(entry + 8), offset = LoadLe32(entry + 12);
        // Zero-length images and images that overlap the directory are refused along with those
        // past the end of the file.
        if (length == 0 || offset < directoryEnd || !InBounds(offset, length, file.size()))
            return Fail(problem, ImageName(i, image) + " lies outside the file or inside its directory");
        image.data.assign(file.begin() + offset, file.begin() + offset + length);
        if (!CheckImage(i, &image, problem))
            return false;
        // Only checked images are added. On failure, *images may still hold the images before the
        // bad one.
        images->push_back(image);
    }
    return true;
}

std::vector<uint8_t> BuildIconGroup(const std::vector<IconImage> &images, uint16_t firstId)
{
    // Zero-filled, so the reserved fields of the header and of each entry stay 0.
    std::vector<uint8_t> group(ICO_HEADER + GROUP_ENTRY * images.size(), 0);
    StoreLe16(group.data() + 2, ICO_TYPE_ICON);
    StoreLe16(group.data() + 4, (uint16_t)images.size());
    for (size_t i = 0; i < images.size(); i++) {
        const IconImage &image = images[i];
        uint8_t *entry = group.data() + ICO_HEADER + GROUP_ENTRY * i;
        // Widths and heights of 256 or more are written as 0, the reverse of ParseIconFile's
        // reading.
        entry[0] = image.width >= 256 ? 0 : (uint8_t)image.width;
        entry[1] = image.height >= 256 ? 0 : (uint8_t)image.height;
        entry[2] = image.colorCount;
        StoreLe16(entry + 4, image.planes);
        StoreLe16(entry + 6, image.bitCount);
        // The byte count must equal the RT_ICON resource's size, so that resource must hold
        // exactly image.data.
        StoreLe32(entry + 8, (uint32_t)image.data.size());
        // The ordinals run from firstId in list order. For example, firstId 1 with three images
        // gives 1, 2, 3.
        StoreLe16(entry + 12, (uint16_t)(firstId + i));
    }
    return group;
}

bool ReadIconGroup(const uint8_t *data, size_t size, std::vector<IconGroupEntry> *entries)
{
    entries->clear();
    // A group starts with the same 6-byte header as an .ico file.
    if (size < ICO_HEADER || LoadLe16(data) != 0 || LoadLe16(data + 2) != ICO_TYPE_ICON)
        return false;
    uint32_t count = LoadLe16(data + 4);
    // All count entries of 14 bytes must fit after the header.
    if (!InBounds(ICO_HEADER, (uint64_t)GROUP_ENTRY * count, size))
        return false;
    for (uint32_t i = 0; i < count; i++) {
        const uint8_t *entry = data + ICO_HEADER + GROUP_ENTRY * i;
        // The 14-byte entry keeps the .ico entry's fields up to the byte count at 8, then holds a
        // 2-byte ordinal at 12 in place of the 4-byte file offset.
        IconGroupEntry item = {entry[0] ? entry[0] : 256u, entry[1] ? entry[1] : 256u, LoadLe16(entry + 6),
                               LoadLe16(entry + 12)};
        entries->push_back(item);
    }
    return true;
}
