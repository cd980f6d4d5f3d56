// The resources of a PE image as a plain list, and a new resource section
// written from such a list.  A publisher's icon and version information go
// into the stub's image this way before the header and archive are appended:
// editing an executable's resources once a payload follows it would cut the
// payload off, so the packer does it itself, on bytes alone, on any host.
//
// The rewrite keeps everything that depends on the image consistent: the
// resource section is laid out again in place and may grow or shrink, the
// sections after it (only base relocations may follow, which nothing else
// points into) move by whole alignment units, SizeOfImage and
// SizeOfInitializedData follow, and the checksum is computed again over the
// new image.  Same inputs, same bytes.
#ifndef SFXPACK_PE_RESOURCES_H
#define SFXPACK_PE_RESOURCES_H

#include <stddef.h>
#include <stdint.h>
#include <string>
#include <vector>

enum {
    RES_TYPE_ICON = 3,
    RES_TYPE_GROUP_ICON = 14,
    RES_TYPE_VERSION = 16,
    RES_TYPE_MANIFEST = 24,
    RES_MAX_COUNT = 4096             // more resources than this in one image are refused
};

// A type or a name in the resource tree: an ordinal, or a UTF-16 string.
struct ResourceKey {
    uint16_t id;                     // the ordinal when `name` is empty
    std::u16string name;
};

struct Resource {
    ResourceKey type;
    ResourceKey name;
    uint16_t language;               // LANGID; 0 is neutral
    uint32_t codePage;               // as the data entry carries it, usually 0
    std::vector<uint8_t> data;
};

static inline ResourceKey ResourceId(uint16_t id)
{
    ResourceKey key;
    key.id = id;
    return key;
}

// The order of a resource directory, which Windows searches in halves:
// names first, by their code units, then ordinals, ascending.  Negative,
// zero or positive as for strcmp.
int CompareResourceKeys(const ResourceKey &a, const ResourceKey &b);

// Reads the resource tree of the image's first `size` bytes (the image
// alone, not what is appended to it).  An image without resources gives an
// empty list.  Returns false and says why in *problem when the headers or
// the tree are damaged: every offset is checked against the image.
bool ReadResources(const uint8_t *image, size_t size, std::vector<Resource> *resources, std::string *problem);

// Replaces the resource section of `image` (headers and sections, nothing
// appended) with one that holds `resources`.  Returns false, the image
// unchanged, and says why in *problem when the image cannot be rewritten:
// no resource section, a section after it that something other than the
// base relocations points into, sections with gaps between them, a
// signature, or two resources with the same type, name and language.
bool WriteResources(std::vector<uint8_t> *image, const std::vector<Resource> &resources, std::string *problem);

// The optional header's CheckSum of `size` bytes whose field lies at
// `fieldOffset`: 16-bit words summed with the carries folded back, the
// field itself counted as zero, plus the length.
uint32_t PeCheckSum(const uint8_t *image, size_t size, size_t fieldOffset);

// Where the CheckSum field of the image lies, or 0 when it has no PE headers.
size_t PeCheckSumOffset(const uint8_t *image, size_t size);

#endif
