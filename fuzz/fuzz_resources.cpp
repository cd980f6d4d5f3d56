// Fuzz target for the packer's resource code: the reader that --inspect runs
// on any file and the rewriter runs on a stub, the icon group and version
// readers behind it, and the .ico reader that --icon runs.
//
// Input: byte 0's low bit picks the .ico reader (1) or the image (0); the
// rest is the file, ending at a guard page.  An image whose resources read
// is rewritten with them; when the rewriter accepts it, the new image must
// read back to the same resources and carry a correct checksum.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include "guard.h"
#include "pe_icon.h"
#include "pe_resources.h"
#include "pe_verinfo.h"
#include "util/bytes.h"

namespace {

enum { SLOT_FILE, SLOT_RESOURCE };

void Check(bool ok, const char *what)
{
    if (!ok) {
        fprintf(stderr, "resource fault: %s\n", what);
        abort();
    }
}

void ReadIcon(const uint8_t *file, size_t size)
{
    std::vector<uint8_t> bytes(file, file + size);
    std::vector<IconImage> images;
    std::string problem;
    if (!ParseIconFile(bytes, &images, &problem)) {
        Check(!problem.empty(), "a refusal says why");
        return;
    }
    std::vector<uint8_t> group = BuildIconGroup(images, 1);
    std::vector<IconGroupEntry> entries;
    Check(ReadIconGroup(group.data(), group.size(), &entries), "a built group reads");
    Check(entries.size() == images.size(), "every image is listed");
    for (size_t i = 0; i < entries.size(); i++)
        Check(entries[i].iconId == i + 1 && entries[i].bitCount == images[i].bitCount, "entry fields");
}

// Each resource's data behind a guard page of its own, as a reader of one
// resource sees nothing else.
void ReadParts(const std::vector<Resource> &resources)
{
    for (const Resource &resource : resources) {
        if (!resource.type.name.empty())
            continue;
        const uint8_t *data = GuardedPlace(SLOT_RESOURCE, resource.data.data(), resource.data.size());
        std::vector<IconGroupEntry> entries;
        VersionSummary summary;
        if (resource.type.id == RES_TYPE_GROUP_ICON)
            ReadIconGroup(data, resource.data.size(), &entries);
        if (resource.type.id == RES_TYPE_VERSION)
            ReadVersionInfo(data, resource.data.size(), &summary);
    }
}

bool Before(const Resource &a, const Resource &b)
{
    int order = CompareResourceKeys(a.type, b.type);
    if (order == 0)
        order = CompareResourceKeys(a.name, b.name);
    return order != 0 ? order < 0 : a.language < b.language;
}

void RoundTrip(const uint8_t *file, size_t size, std::vector<Resource> resources)
{
    std::vector<uint8_t> image(file, file + size);
    std::string problem;
    if (!WriteResources(&image, resources, &problem)) {
        Check(!problem.empty() && image.size() == size, "a refusal says why and leaves the image");
        return;
    }
    std::vector<Resource> again;
    Check(ReadResources(image.data(), image.size(), &again, &problem), "the rewritten image reads");
    std::sort(resources.begin(), resources.end(), Before);
    Check(again.size() == resources.size(), "as many resources as written");
    for (size_t i = 0; i < again.size(); i++)
        Check(!Before(again[i], resources[i]) && !Before(resources[i], again[i]) &&
                  again[i].data == resources[i].data && again[i].codePage == resources[i].codePage,
              "the same resources in the tree's order");
    size_t field = PeCheckSumOffset(image.data(), image.size());
    Check(field != 0 && LoadLe32(image.data() + field) == PeCheckSum(image.data(), image.size(), field),
          "the checksum");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const uint8_t *file = GuardedPlace(SLOT_FILE, data + 1, size - 1);
    if (data[0] & 1) {
        ReadIcon(file, size - 1);
        return 0;
    }
    std::vector<Resource> resources;
    std::string problem;
    if (!ReadResources(file, size - 1, &resources, &problem)) {
        Check(!problem.empty(), "a refusal says why");
        return 0;
    }
    ReadParts(resources);
    RoundTrip(file, size - 1, resources);
    return 0;
}
