// Reading and rewriting a PE image's resource section (see pe_resources.h).  Every
// field is read by offset after a bounds check: --inspect hands this any file.
#include "pe_resources.h"

#include "header.h"
#include "util/bytes.h"

#include <string.h>

#include <algorithm>

// Reads a PE image's resource tree into a flat list of resources and rebuilds that tree in place.
// ReadLayout parses the headers and section table, and RvaToOffset maps addresses to file offsets.
// ReadResources walks the type, name and language levels recursively, copying each data blob. The
// TreeView counters end the walk if directories point back at one another or the copied data grows
// too large. WriteResources first checks that the resource section can be resized: sections
// contiguous, no signature, nothing but base relocations after it. It then sorts and sizes a new
// tree with PlanTree, serializes it with BuildTree, splices it over the old section, shifts the
// headers of later sections and the size fields, and recomputes the checksum.
enum {
    PE_DIR_RESOURCE = 2,
    PE_DIR_SECURITY = 4,
    PE_DIR_BASERELOC = 5,
    PE_DIR_DEBUG = 6,
    PE_SECTION_HEADER = 40,
    PE_DEBUG_ENTRY = 28,
    RES_DIRECTORY_HEADER = 16,
    RES_DIRECTORY_ENTRY = 8,
    RES_DATA_ENTRY = 16,
    RES_DATA_ALIGNMENT = 8,
    RES_MAX_ENTRIES = 65536          // directory entries walked before the tree counts as hostile
};

// In a directory entry's name field the same bit marks a string offset, and in its target field a
// subdirectory offset.
static const uint32_t RES_SUBDIRECTORY = 0x80000000u;   // an entry's target is a directory; a name is a string

// Copied from the 40-byte section header: VirtualSize at 8, VirtualAddress at 12, SizeOfRawData at
// 16, PointerToRawData at 20.
struct PeSection {
    uint32_t header;                 // file offset of its section header
    uint32_t virtualSize;
    uint32_t virtualAddress;
    uint32_t rawSize;
    uint32_t rawPointer;
};

struct PeLayout {
    uint32_t optional;               // file offset of the optional header
    uint32_t directories;            // file offset of the data directories
    uint32_t directoryCount;
    uint32_t sectionAlignment;
    uint32_t fileAlignment;
    uint32_t sizeOfHeaders;
    std::vector<PeSection> sections; // in the order of the section table
};

static bool Fail(std::string *problem, const char *text)
{
    *problem = text;
    return false;
}

// Alignment must not be zero. For example, AlignUp(5000, 4096) gives 8192.
static uint64_t AlignUp(uint64_t value, uint32_t alignment)
{
    return (value + alignment - 1) / alignment * alignment;
}

static bool ReadLayout(const uint8_t *image, size_t size, PeLayout *layout, std::string *problem)
{
    // e_lfanew, the PE header's file offset, sits at byte 60 of the 64-byte DOS header.
    if (size < 64 || image[0] != 'M' || image[1] != 'Z')
        return Fail(problem, "no MZ signature");
    uint32_t pe = LoadLe32(image + 60);
    // 24 bytes cover the 4-byte signature and the 20-byte COFF header, which holds the section
    // count at +6 and the optional header size at +20.
    if (!InBounds(pe, 24, size) || memcmp(image + pe, "PE\0\0", 4) != 0)
        return Fail(problem, "no PE signature");
    uint32_t sectionCount = LoadLe16(image + pe + 6);
    uint32_t optionalSize = LoadLe16(image + pe + 20);
    layout->optional = pe + 24;
    // At least the 2-byte magic must be present to tell PE32 from PE32+.
    if (optionalSize < 2 || !InBounds(layout->optional, optionalSize, size))
        return Fail(problem, "the optional header is cut off");
    uint16_t magic = LoadLe16(image + layout->optional);
    if (magic != 0x10B && magic != 0x20B)
        return Fail(problem, "the optional header is neither PE32 nor PE32+");
    // The fields before the data directories take 96 bytes in PE32 and 112 in PE32+.
    // NumberOfRvaAndSizes is their last 4 bytes.
    uint32_t fixed = magic == 0x20B ? 112 : 96;
    if (optionalSize < fixed)
        return Fail(problem, "the optional header is too short");
    const uint8_t *optional = image + layout->optional;
    layout->directoryCount = LoadLe32(optional + fixed - 4);
    layout->directories = layout->optional + fixed;
    // Each directory takes 8 bytes. A PE32 image with 16 directories needs 96 + 128 = 224 bytes of
    // optional header.
    if ((uint64_t)fixed + 8ull * layout->directoryCount > optionalSize)
        return Fail(problem, "the data directories run past the optional header");
    // These three fields lie at the same offsets in both formats.
    layout->sectionAlignment = LoadLe32(optional + 32);
    layout->fileAlignment = LoadLe32(optional + 36);
    layout->sizeOfHeaders = LoadLe32(optional + 60);
    // The section table starts where the declared optional header size ends, not where the
    // directories end.
    uint64_t table = (uint64_t)layout->optional + optionalSize;
    if (!InBounds(table, (uint64_t)PE_SECTION_HEADER * sectionCount, size))
        return Fail(problem, "the section table is cut off");
    layout->sections.clear();
    for (uint32_t i = 0; i < sectionCount; i++) {
        const uint8_t *header = image + table + PE_SECTION_HEADER * i;
        // The header's own file offset is kept so WriteResources can patch that section's fields
        // in place.
        PeSection section = {(uint32_t)(table + PE_SECTION_HEADER * i), LoadLe32(header + 8), LoadLe32(header + 12),
                             LoadLe32(header + 16), LoadLe32(header + 20)};
        layout->sections.push_back(section);
    }
    return true;
}

// A data directory's address and size; zeros when the image has fewer.
static void GetDirectory(const uint8_t *image, const PeLayout &layout, uint32_t index, uint32_t *rva, uint32_t *size)
{
    *rva = *size = 0;
    // In bounds because ReadLayout checked that all directoryCount entries lie inside the optional
    // header.
    if (index < layout.directoryCount) {
        *rva = LoadLe32(image + layout.directories + 8 * index);
        *size = LoadLe32(image + layout.directories + 8 * index + 4);
    }
}

// The file offset of `length` bytes at `rva`, when they lie in one
// section's raw data inside the file.
static bool RvaToOffset(const PeLayout &layout, size_t size, uint32_t rva, uint32_t length, uint64_t *offset)
{
    // The first section whose raw data holds the whole range wins. Bytes that exist only in
    // memory, beyond rawSize, do not count. For example, section VA 0x3000 with raw pointer 0x1400
    // maps rva 0x3010 to offset 0x1410.
    for (const PeSection &section : layout.sections) {
        if (rva < section.virtualAddress)
            continue;
        uint64_t inside = rva - section.virtualAddress;
        if (InBounds(inside, length, section.rawSize) && InBounds((uint64_t)section.rawPointer + inside, length, size)) {
            *offset = section.rawPointer + inside;
            return true;
        }
    }
    return false;
}

// ---- reading the tree -------------------------------------------------------

struct TreeView {
    // Offsets in the tree are relative to `base`, and every read is checked against `limit`. The
    // two counters run across the whole walk, not per directory.
    const uint8_t *image;
    size_t size;
    const PeLayout *layout;
    uint64_t base;                   // file offset of the root directory
    uint64_t limit;                  // bytes from `base` to the end of the section's raw data
    uint32_t entriesWalked;
    uint64_t bytesCopied;
};

// A name field with the high bit clear is an ordinal. With the bit set, it is the offset from the
// root of a UTF-16 string whose 16-bit unit count comes first.
static bool ReadKey(const TreeView &tree, uint32_t field, ResourceKey *key, std::string *problem)
{
    key->name.clear();
    key->id = 0;
    if (!(field & RES_SUBDIRECTORY)) {
        // Ordinals above 0xFFFF are refused because the key keeps only 16 bits.
        if (field > 0xFFFF)
            return Fail(problem, "a resource ordinal is larger than 65535");
        key->id = (uint16_t)field;
        return true;
    }
    uint64_t at = field & ~RES_SUBDIRECTORY;
    if (!InBounds(at, 2, tree.limit))
        return Fail(problem, "a resource name lies outside the resource section");
    uint32_t length = LoadLe16(tree.image + tree.base + at);
    // The length counts UTF-16 units, so the string takes 2 * length bytes after the count.
    if (length == 0 || !InBounds(at + 2, 2ull * length, tree.limit))
        return Fail(problem, "a resource name is empty or runs outside the resource section");
    for (uint32_t i = 0; i < length; i++)
        key->name += (char16_t)LoadLe16(tree.image + tree.base + at + 2 + 2 * i);
    return true;
}

// A data entry holds the data's RVA (relative to the image, not the tree), its size, a code page
// and a reserved field.
static bool ReadData(TreeView *tree, uint64_t at, Resource *resource, std::vector<Resource> *out, std::string *problem)
{
    if (!InBounds(at, RES_DATA_ENTRY, tree->limit))
        return Fail(problem, "a resource data entry lies outside the resource section");
    const uint8_t *entry = tree->image + tree->base + at;
    uint32_t rva = LoadLe32(entry), length = LoadLe32(entry + 4);
    uint64_t offset;
    if (!RvaToOffset(*tree->layout, tree->size, rva, length, &offset))
        return Fail(problem, "a resource's data lies outside the image");
    // The total copied may not pass the image size. Without this, many entries naming one large
    // blob would each copy it again.
    tree->bytesCopied += length;
    if (out->size() >= RES_MAX_COUNT || tree->bytesCopied > tree->size)
        return Fail(problem, "the resources add up to more than the image holds");
    resource->codePage = LoadLe32(entry + 8);
    resource->data.assign(tree->image + offset, tree->image + offset + length);
    // Pushes a copy of the current path, with the type, name and language set by the levels above.
    out->push_back(*resource);
    return true;
}

// One directory of the tree: level 0 holds types, 1 names, 2 languages,
// whose entries point at the data.
static bool ReadLevel(TreeView *tree, uint64_t at, int level, Resource *path, std::vector<Resource> *out,
                      std::string *problem)
{
    if (!InBounds(at, RES_DIRECTORY_HEADER, tree->limit))
        return Fail(problem, "a resource directory lies outside the resource section");
    const uint8_t *directory = tree->image + tree->base + at;
    // The named entries (count at +12) come first, then the ordinal entries (count at +14); both
    // are walked as one run.
    uint32_t count = (uint32_t)LoadLe16(directory + 12) + LoadLe16(directory + 14);
    if (!InBounds(at + RES_DIRECTORY_HEADER, (uint64_t)RES_DIRECTORY_ENTRY * count, tree->limit))
        return Fail(problem, "a resource directory runs past the resource section");
    for (uint32_t i = 0; i < count; i++) {
        // Counted over the whole tree. Directories that point back at one another would otherwise
        // recurse without end.
        if (++tree->entriesWalked > RES_MAX_ENTRIES)
            return Fail(problem, "the resource tree has more entries than any image needs");
        const uint8_t *entry = directory + RES_DIRECTORY_HEADER + RES_DIRECTORY_ENTRY * i;
        uint32_t target = LoadLe32(entry + 4);
        bool subdirectory = (target & RES_SUBDIRECTORY) != 0;
        // Entries at levels 0 and 1 must point to a subdirectory, and entries at level 2 to data.
        if (subdirectory != (level < 2))
            return Fail(problem, "the resource tree is not three levels deep (type, name, language)");
        ResourceKey key;
        if (!ReadKey(*tree, LoadLe32(entry), &key, problem))
            return false;
        // `path` is shared by the whole walk and overwritten as it descends; ReadData copies it at
        // each leaf.
        if (level == 0)
            path->type = key;
        else if (level == 1)
            path->name = key;
        else if (!key.name.empty())
            return Fail(problem, "a resource language is a name, not a number");
        else
            path->language = key.id;
        bool ok = subdirectory ? ReadLevel(tree, target & ~RES_SUBDIRECTORY, level + 1, path, out, problem)
                               : ReadData(tree, target, path, out, problem);
        if (!ok)
            return false;
    }
    return true;
}

bool ReadResources(const uint8_t *image, size_t size, std::vector<Resource> *resources, std::string *problem)
{
    PeLayout layout;
    resources->clear();
    if (!ReadLayout(image, size, &layout, problem))
        return false;
    uint32_t rva, length;
    GetDirectory(image, layout, PE_DIR_RESOURCE, &rva, &length);
    // An image without a resource directory succeeds with an empty list.
    if (rva == 0)
        return true;
    TreeView tree = {image, size, &layout, 0, 0, 0, 0};
    if (!RvaToOffset(layout, size, rva, RES_DIRECTORY_HEADER, &tree.base))
        return Fail(problem, "the resource directory lies outside the image");
    // The limit runs from the root to the end of the raw data of the section holding it, clipped
    // to the file. For example, raw data at 0x1400 to 0x2400 with the root at 0x1400 gives 0x1000.
    for (const PeSection &section : layout.sections)
        if (tree.base >= section.rawPointer && tree.base - section.rawPointer < section.rawSize)
            tree.limit = std::min<uint64_t>((uint64_t)section.rawPointer + section.rawSize, size) - tree.base;
    Resource path;
    // Type and name are set by levels 0 and 1 before any leaf copies the path; language and code
    // page start at 0.
    path.language = 0;
    path.codePage = 0;
    return ReadLevel(&tree, 0, 0, &path, resources, problem);
}

// ---- writing the tree -------------------------------------------------------

int CompareResourceKeys(const ResourceKey &a, const ResourceKey &b)
{
    // Named keys sort before ordinals, names by UTF-16 code unit and ordinals by value. This is
    // the order in which a directory stores its named entries ahead of its ordinal ones.
    if (a.name.empty() != b.name.empty())
        return a.name.empty() ? 1 : -1;
    if (!a.name.empty())
        return a.name.compare(b.name);
    return (int)a.id - (int)b.id;
}

static bool SameKey(const ResourceKey &a, const ResourceKey &b)
{
    return CompareResourceKeys(a, b) == 0;
}

// Orders by type, then name, then language, so each type's names and each name's languages lie
// next to each other.
static bool ResourceBefore(const Resource *a, const Resource *b)
{
    int order = CompareResourceKeys(a->type, b->type);
    if (order == 0)
        order = CompareResourceKeys(a->name, b->name);
    return order != 0 ? order < 0 : a->language < b->language;
}

// The tree as rc lays it out: every directory (root, types, names), the
// data entries, the names' strings, then the data, each aligned to 8.
struct TreeLayout {
    // Points into the caller's vector, which must outlive the plan.
    std::vector<const Resource *> sorted;
    std::vector<size_t> typeStarts;  // indexes into `sorted` where a type begins
    std::vector<size_t> nameStarts;  // indexes where a name (within its type) begins
    uint32_t dataEntries;            // offset of the first data entry
    uint32_t strings;                // offset of the first name string
    uint32_t data;                   // offset of the first resource's data
    uint32_t size;                   // bytes of the whole tree
};

// With starts {0, 2, 5} and total 7, run 1 is [2, 5) and run 2 is [5, 7).
static size_t RunEnd(const std::vector<size_t> &starts, size_t index, size_t total)
{
    return index + 1 < starts.size() ? starts[index + 1] : total;
}

// An ordinal takes no string bytes. A name takes a 2-byte count plus 2 bytes per unit, so "ICON"
// takes 10.
static uint32_t StringBytes(const ResourceKey &key)
{
    return key.name.empty() ? 0 : 2 + 2 * (uint32_t)key.name.size();
}

static bool PlanTree(const std::vector<Resource> &resources, TreeLayout *plan, std::string *problem)
{
    for (const Resource &resource : resources)
        plan->sorted.push_back(&resource);
    std::sort(plan->sorted.begin(), plan->sorted.end(), ResourceBefore);
    uint64_t strings = 0, data = 0;
    for (size_t i = 0; i < plan->sorted.size(); i++) {
        const Resource *r = plan->sorted[i], *before = i ? plan->sorted[i - 1] : 0;
        bool newType = !before || !SameKey(before->type, r->type);
        bool newName = newType || !SameKey(before->name, r->name);
        // After sorting, duplicates are next to each other, so one comparison with the previous
        // resource finds them.
        if (!newName && before->language == r->language)
            return Fail(problem, "two resources have the same type, name and language");
        if (newType) {
            plan->typeStarts.push_back(i);
            strings += StringBytes(r->type);
        }
        if (newName) {
            plan->nameStarts.push_back(i);
            // A name is counted once for each type it appears under, because BuildTree writes it
            // once per directory entry.
            strings += StringBytes(r->name);
        }
        // Each blob starts at a multiple of 8 from the data start. Sizes 5 then 3 end at 8 + 3 =
        // 11.
        data = AlignUp(data, RES_DATA_ALIGNMENT) + r->data.size();
    }
    // There is one directory header for the root, each type and each name, and one entry per type,
    // per name and per resource. One resource gives 3 * 16 + 3 * 8 = 72 bytes, and its data entry
    // ends at 88.
    uint64_t directories = (uint64_t)RES_DIRECTORY_HEADER * (1 + plan->typeStarts.size() + plan->nameStarts.size()) +
                           (uint64_t)RES_DIRECTORY_ENTRY *
                               (plan->typeStarts.size() + plan->nameStarts.size() + plan->sorted.size());
    uint64_t entries = directories + (uint64_t)RES_DATA_ENTRY * plan->sorted.size();
    uint64_t first = AlignUp(entries + strings, RES_DATA_ALIGNMENT);
    // Keeping the tree below 0x80000000 leaves every offset clear of the subdirectory bit.
    if (plan->sorted.size() > RES_MAX_COUNT || first + data > 0x7FFFFFFF)
        return Fail(problem, "the resources would not fit in an image");
    plan->dataEntries = (uint32_t)directories;
    plan->strings = (uint32_t)entries;
    plan->data = (uint32_t)first;
    plan->size = (uint32_t)(first + data);
    return true;
}

struct TreeWriter {
    std::vector<uint8_t> *out;
    // Directories are placed back to back from offset 0 in the order reserved, and strings from
    // plan.strings onwards.
    uint32_t nextDirectory;          // where the next directory goes
    uint32_t nextString;             // where the next name string goes
};

// Writes only the two counts; the rest of the header stays 0. The keys must already be sorted with
// names first, as the entries are written in that order.
static void WriteDirectoryHeader(TreeWriter *w, uint32_t at, const std::vector<const ResourceKey *> &keys)
{
    uint16_t named = 0;
    for (const ResourceKey *key : keys)
        named += key->name.empty() ? 0 : 1;
    StoreLe16(w->out->data() + at + 12, named);
    StoreLe16(w->out->data() + at + 14, (uint16_t)(keys.size() - named));
}

// An ordinal is returned as is. A name is written at nextString, and its offset is returned with
// the high bit set.
static uint32_t WriteKey(TreeWriter *w, const ResourceKey &key)
{
    if (key.name.empty())
        return key.id;
    uint32_t at = w->nextString;
    StoreLe16(w->out->data() + at, (uint16_t)key.name.size());
    for (size_t i = 0; i < key.name.size(); i++)
        StoreLe16(w->out->data() + at + 2 + 2 * i, (uint16_t)key.name[i]);
    w->nextString += StringBytes(key);
    return RES_SUBDIRECTORY | at;
}

// The directories reserved add up to plan.dataEntries, because PlanTree counted the same headers
// and entries.
static uint32_t ReserveDirectory(TreeWriter *w, size_t entries)
{
    uint32_t at = w->nextDirectory;
    w->nextDirectory += RES_DIRECTORY_HEADER + RES_DIRECTORY_ENTRY * (uint32_t)entries;
    return at;
}

static void WriteEntry(TreeWriter *w, uint32_t directory, size_t index, uint32_t name, uint32_t target)
{
    uint8_t *entry = w->out->data() + directory + RES_DIRECTORY_HEADER + RES_DIRECTORY_ENTRY * index;
    StoreLe32(entry, name);
    StoreLe32(entry + 4, target);
}

// The whole tree for a section that starts at `sectionRva`.
static std::vector<uint8_t> BuildTree(const TreeLayout &plan, uint32_t sectionRva)
{
    std::vector<uint8_t> out(plan.size, 0);
    TreeWriter w = {&out, 0, plan.strings};
    size_t total = plan.sorted.size();
    std::vector<const ResourceKey *> keys;
    for (size_t start : plan.typeStarts)
        keys.push_back(&plan.sorted[start]->type);
    // The root goes at offset 0, then every type's directory, then every name's directory, as
    // PlanTree's layout expects.
    uint32_t root = ReserveDirectory(&w, keys.size());
    WriteDirectoryHeader(&w, root, keys);
    // Types, then names, each directory reserved in the order it is met.
    std::vector<uint32_t> typeDirectories;
    size_t nameIndex = 0;
    for (size_t t = 0; t < plan.typeStarts.size(); t++) {
        size_t end = RunEnd(plan.typeStarts, t, total);
        keys.clear();
        // A type's names are the name runs that start before the type's run ends.
        for (size_t n = nameIndex; n < plan.nameStarts.size() && plan.nameStarts[n] < end; n++)
            keys.push_back(&plan.sorted[plan.nameStarts[n]]->name);
        uint32_t directory = ReserveDirectory(&w, keys.size());
        WriteDirectoryHeader(&w, directory, keys);
        WriteEntry(&w, root, t, WriteKey(&w, plan.sorted[plan.typeStarts[t]]->type), RES_SUBDIRECTORY | directory);
        typeDirectories.push_back(directory);
        nameIndex += keys.size();
    }
    size_t t = 0, slot = 0;
    uint32_t data = plan.data;
    for (size_t n = 0; n < plan.nameStarts.size(); n++) {
        // Each type begins with a new name, so one step to the next type is enough when a name run
        // crosses into it.
        if (t + 1 < plan.typeStarts.size() && plan.nameStarts[n] >= plan.typeStarts[t + 1]) {
            t++;
            slot = 0;
        }
        size_t first = plan.nameStarts[n], end = RunEnd(plan.nameStarts, n, total);
        uint32_t directory = ReserveDirectory(&w, end - first);
        // Language keys are all ordinals, so only the ordinal count at +14 is set.
        StoreLe16(out.data() + directory + 14, (uint16_t)(end - first));
        WriteEntry(&w, typeDirectories[t], slot++, WriteKey(&w, plan.sorted[first]->name),
                   RES_SUBDIRECTORY | directory);
        for (size_t i = first; i < end; i++) {
            const Resource *r = plan.sorted[i];
            // Data entries follow the sorted order, so resource i's entry sits at a fixed offset.
            uint32_t entry = plan.dataEntries + RES_DATA_ENTRY * (uint32_t)i;
            WriteEntry(&w, directory, i - first, r->language, entry);
            data = (uint32_t)AlignUp(data, RES_DATA_ALIGNMENT);
            // The data entry needs an image RVA, which is why the tree is built for the section's
            // address.
            StoreLe32(out.data() + entry, sectionRva + data);
            StoreLe32(out.data() + entry + 4, (uint32_t)r->data.size());
            StoreLe32(out.data() + entry + 8, r->codePage);
            std::copy(r->data.begin(), r->data.end(), out.begin() + data);
            data += (uint32_t)r->data.size();
        }
    }
    return out;
}

// ---- placing the section ----------------------------------------------------

// Moving the sections after the resources is safe only when nothing points
// into them but the data directories adjusted here: code may hold any other
// section's address.  So the one section that may follow is the base
// relocations', and no block of them may patch the resources or what follows.
static bool CheckMovable(const uint8_t *image, size_t size, const PeLayout &layout, size_t index,
                         std::string *problem)
{
    // Only the resource and relocation directories may point at or past the resources. The
    // certificate table is refused outright, because any change to the bytes leaves an existing
    // signature unmatched.
    const PeSection &resources = layout.sections[index];
    for (uint32_t d = 0; d < layout.directoryCount; d++) {
        uint32_t rva, length;
        GetDirectory(image, layout, d, &rva, &length);
        if (d == PE_DIR_RESOURCE || d == PE_DIR_BASERELOC || length == 0)
            continue;
        if (d == PE_DIR_SECURITY)
            return Fail(problem, "it is signed already; sign the distributable after packing instead");
        if (rva >= resources.virtualAddress)
            return Fail(problem, "data that the image points at lies in or after its resource section");
    }
    uint32_t rva, length;
    uint64_t at;
    GetDirectory(image, layout, PE_DIR_DEBUG, &rva, &length);
    // Each 28-byte debug entry holds a file offset at +24 (PointerToRawData), which would point at
    // the wrong bytes once the later file moves.
    if (length && RvaToOffset(layout, size, rva, length, &at))
        for (uint64_t i = 0; i + PE_DEBUG_ENTRY <= length; i += PE_DEBUG_ENTRY)
            if (LoadLe32(image + at + i + 24) >= resources.rawPointer)
                return Fail(problem, "its debug data lies after its resource section");
    GetDirectory(image, layout, PE_DIR_BASERELOC, &rva, &length);
    // Any section after the resources must be the very next one and must start exactly at the
    // relocations. With no relocations, any later section fails.
    for (size_t i = index + 1; i < layout.sections.size(); i++)
        if (length == 0 || layout.sections[i].virtualAddress != rva || i != index + 1)
            return Fail(problem, "a section other than the base relocations follows its resource section");
    if (length == 0)
        return true;
    // When the resources are the last section, relocations at or past their address would lie
    // inside them.
    if ((rva >= resources.virtualAddress && index + 1 == layout.sections.size()) ||
        !RvaToOffset(layout, size, rva, length, &at))
        return Fail(problem, "its base relocations lie outside their section or in the resources");
    for (uint64_t block = 0; block + 8 <= length;) {
        uint32_t page = LoadLe32(image + at + block), blockSize = LoadLe32(image + at + block + 4);
        // A block size below 8 is refused, which also stops a size of 0 from looping forever. A
        // block whose page is at or past the resources would patch addresses that are about to
        // move.
        if (blockSize < 8 || page >= resources.virtualAddress)
            return Fail(problem, "a base relocation is damaged or patches the resources or what follows them");
        block += blockSize;
    }
    return true;
}

// The stub finds its appended header where its sections end, counted as
// SizeOfHeaders plus every section's raw size: the sections must follow
// each other in the file without gaps, as a linker writes them, and in
// memory without overlapping, or an address would name two places.
static bool CheckContiguous(const PeLayout &layout, size_t size, std::string *problem)
{
    uint64_t at = layout.sizeOfHeaders;
    uint64_t memoryEnd = 0;
    // The section table must end within SizeOfHeaders, where the first section's raw data begins.
    if (!layout.sections.empty() && layout.sections[0].header + (uint64_t)PE_SECTION_HEADER *
                                                                   layout.sections.size() > at)
        return Fail(problem, "its headers overlap its sections");
    for (const PeSection &section : layout.sections) {
        if (section.virtualAddress < memoryEnd)
            return Fail(problem, "its sections overlap in memory or are not in address order");
        // The span is the virtual size (or the raw size when that is 0) rounded to the section
        // alignment, and at least the raw size. For example, 0x1234 with alignment 0x1000 gives
        // 0x2000.
        uint64_t span = AlignUp(section.virtualSize ? section.virtualSize : section.rawSize, layout.sectionAlignment);
        memoryEnd = section.virtualAddress + (span > section.rawSize ? span : section.rawSize);
        // Sections with no raw data take no file space and are left out of the chain.
        if (section.rawSize == 0)
            continue;
        if (section.rawPointer != at)
            return Fail(problem, "its sections do not follow each other in the file without gaps");
        at += section.rawSize;
    }
    if (at > size)
        return Fail(problem, "its sections run past the end of the file");
    return true;
}

// For example, 0x200 & 0x1FF is 0. Zero is excluded.
static bool PowerOfTwo(uint32_t value)
{
    return value != 0 && (value & (value - 1)) == 0;
}

bool WriteResources(std::vector<uint8_t> *image, const std::vector<Resource> &resources, std::string *problem)
{
    PeLayout layout;
    if (!ReadLayout(image->data(), image->size(), &layout, problem))
        return false;
    uint32_t rva, length;
    GetDirectory(image->data(), layout, PE_DIR_RESOURCE, &rva, &length);
    size_t index = 0;
    // The resource section is the one whose address equals the resource directory's. BuildTree
    // puts the root at offset 0 and the whole section is replaced, so the tree must start the
    // section.
    while (index < layout.sections.size() && (rva == 0 || layout.sections[index].virtualAddress != rva))
        index++;
    if (index == layout.sections.size())
        return Fail(problem, "it has no resource section of its own");
    PeSection old = layout.sections[index];
    // A virtual size larger than the directory means other data shares the section and would be
    // lost.
    if (old.virtualSize > length)
        return Fail(problem, "its resource section holds more than the resources");
    if (!PowerOfTwo(layout.fileAlignment) || !PowerOfTwo(layout.sectionAlignment) ||
        layout.sectionAlignment < layout.fileAlignment)
        return Fail(problem, "its file and section alignments are not powers of two, the second at least the first");
    if (!CheckContiguous(layout, image->size(), problem) ||
        !CheckMovable(image->data(), image->size(), layout, index, problem))
        return false;
    TreeLayout plan;
    if (!PlanTree(resources, &plan, problem))
        return false;
    std::vector<uint8_t> tree = BuildTree(plan, rva);

    // For example, a 0x1234-byte tree with file alignment 0x200 takes 0x1400 bytes. If the old raw
    // size was 0x800, later raw data moves by 0xC00.
    uint64_t newRaw = AlignUp(tree.size(), layout.fileAlignment);
    int64_t rawShift = (int64_t)newRaw - old.rawSize;
    int64_t virtualShift = (int64_t)AlignUp(tree.size(), layout.sectionAlignment) -
                           (int64_t)AlignUp(old.virtualSize ? old.virtualSize : old.rawSize, layout.sectionAlignment);
    // File offsets and sizes in the headers are 32-bit.
    if (image->size() + rawShift > 0xFFFFFFFFu)
        return Fail(problem, "the image would be too large");
    // The new file is the bytes before the section, the tree padded with zeros to newRaw, then
    // everything after the old raw data unchanged.
    std::vector<uint8_t> out(image->begin(), image->begin() + old.rawPointer);
    out.insert(out.end(), tree.begin(), tree.end());
    out.resize(old.rawPointer + newRaw, 0);
    out.insert(out.end(), image->begin() + old.rawPointer + old.rawSize, image->end());

    uint8_t *optional = out.data() + layout.optional;
    // VirtualSize becomes the exact tree size, and SizeOfRawData the aligned size.
    StoreLe32(out.data() + old.header + 8, (uint32_t)tree.size());
    StoreLe32(out.data() + old.header + 16, (uint32_t)newRaw);
    // Later sections move by the virtual shift. Only those with raw data get a new file pointer.
    for (size_t i = index + 1; i < layout.sections.size(); i++) {
        const PeSection &section = layout.sections[i];
        StoreLe32(out.data() + section.header + 12, (uint32_t)(section.virtualAddress + virtualShift));
        if (section.rawSize)
            StoreLe32(out.data() + section.header + 20, (uint32_t)(section.rawPointer + rawShift));
    }
    // The directory's RVA stays the same because the section starts where it did. Only its size
    // changes.
    StoreLe32(out.data() + layout.directories + 8 * PE_DIR_RESOURCE + 4, (uint32_t)tree.size());
    uint32_t relocations, relocationSize;
    // The directory table lies before old.rawPointer, so its offset in `out` equals the one in
    // `layout`.
    GetDirectory(out.data(), layout, PE_DIR_BASERELOC, &relocations, &relocationSize);
    if (relocationSize && relocations > rva)
        StoreLe32(out.data() + layout.directories + 8 * PE_DIR_BASERELOC, (uint32_t)(relocations + virtualShift));
    StoreLe32(optional + 8, (uint32_t)(LoadLe32(optional + 8) + rawShift));      // SizeOfInitializedData
    StoreLe32(optional + 56, (uint32_t)(LoadLe32(optional + 56) + virtualShift)); // SizeOfImage
    // Computed last, over the final bytes, leaving out the checksum field itself.
    StoreLe32(optional + 64, PeCheckSum(out.data(), out.size(), layout.optional + 64));
    image->swap(out);
    return true;
}

// Sums the image as 16-bit little-endian words, folding the carry back after each word, then adds
// the file length. For example, 0x12345 folds to 0x2345 + 1 = 0x2346.
uint32_t PeCheckSum(const uint8_t *image, size_t size, size_t fieldOffset)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < size; i += 2) {
        // The unsigned subtraction wraps for i below fieldOffset, so only the 4 checksum bytes
        // count as 0.
        uint32_t low = i - fieldOffset < 4 ? 0 : image[i];
        // An odd final byte is paired with a zero high byte.
        uint32_t high = i + 1 >= size || i + 1 - fieldOffset < 4 ? 0 : image[i + 1];
        sum += low | (high << 8);
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return (uint32_t)(sum + size);
}

size_t PeCheckSumOffset(const uint8_t *image, size_t size)
{
    PeLayout layout;
    std::string ignored;
    // The checksum lies 64 bytes into the optional header in both formats. A return of 0 means the
    // headers could not be read.
    return ReadLayout(image, size, &layout, &ignored) ? layout.optional + 64 : 0;
}
