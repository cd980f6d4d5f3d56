// Unix symbolic links in an archive: where a link's text leads among the
// archive's own entries.  The stub writes a link as a file holding its
// text; --repack stores the file it leads to in its place, and the check
// says beforehand whether it can.
#ifndef SFXPACK_LINKS_H
#define SFXPACK_LINKS_H

#include <string>

enum {
    LINK_TEXT_MAX = 4096,            // bytes of a link's text
    LINK_DEPTH_MAX = 16              // links followed to the file at the end of a chain
};

// An entry's stored name as a path to look a link's target up by: forward
// slashes, no empty or "." steps (bsdtar stores "./dir/file"), so that it
// meets the target as ResolveLinkTarget gives it.
std::string LinkPathKey(const std::string &stored);

// The link's text read from the folder of the link at `linkKey`, as a
// path below the archive's root; false when it leads out of the archive
// (an absolute path, too many "..") or names nothing.
bool ResolveLinkTarget(const std::string &linkKey, const std::string &target, std::string *resolved);

// `path` split at any of `separators`, its "." steps and empty parts
// dropped and its ".." steps taken, joined again with `joiner`; false when a
// ".." climbs above the start or nothing is left.  Shared with the check of
// --command's program, which resolves below the target folder alike.
bool ResolveRelativePath(const std::string &path, const char *separators, char joiner, std::string *resolved);

#endif
