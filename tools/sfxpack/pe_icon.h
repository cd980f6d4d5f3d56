// Icon files (.ico) and the icon group resource made from them: the group
// lists the images, each of which is an RT_ICON resource of its own.
#ifndef SFXPACK_PE_ICON_H
#define SFXPACK_PE_ICON_H

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

// One image of an icon, with the directory fields the group repeats.
struct IconImage {
    uint32_t width;                  // pixels; the directory's 0 read as 256
    uint32_t height;
    uint8_t colorCount;
    uint16_t planes;
    uint16_t bitCount;
    bool png;                        // a PNG image rather than a bitmap
    std::vector<uint8_t> data;
};

// Reads the images of an .ico file.  Returns false and says why in *problem
// when it is not a valid icon file: too short, a cursor or another kind of
// file, no images, a directory or image outside the file, an image that is
// neither a PNG nor a bitmap.
bool ParseIconFile(const std::vector<uint8_t> &file, std::vector<IconImage> *images, std::string *problem);

// The RT_GROUP_ICON data for `images`, whose RT_ICON ordinals are
// firstId, firstId + 1, ...
std::vector<uint8_t> BuildIconGroup(const std::vector<IconImage> &images, uint16_t firstId);

// One image as a group lists it.
struct IconGroupEntry {
    uint32_t width;
    uint32_t height;
    uint16_t bitCount;
    uint16_t iconId;                 // the RT_ICON ordinal
};

// The entries of an RT_GROUP_ICON resource; false when it is damaged.
bool ReadIconGroup(const uint8_t *data, size_t size, std::vector<IconGroupEntry> *entries);

// True when an icon image's bytes are a PNG image.
bool IsPngImage(const uint8_t *data, size_t size);

#endif
