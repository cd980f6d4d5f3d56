// Link targets (see links.h).
#include "links.h"

#include <vector>

std::string LinkPathKey(const std::string &stored)
{
    std::string key;
    // The loop runs while start <= size so the part after the last separator is taken too. For
    // example, "./dir//file" splits into "", ".", "dir", "", "file" and gives "dir/file"; ".."
    // parts are kept as they are.
    for (size_t start = 0; start <= stored.size();) {
        size_t end = stored.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = stored.size();
        std::string part = stored.substr(start, end - start);
        if (!part.empty() && part != ".")
            key += (key.empty() ? "" : "/") + part;
        start = end + 1;
    }
    return key;
}

bool ResolveLinkTarget(const std::string &linkKey, const std::string &target, std::string *resolved)
{
    if (target.empty() || target[0] == '/')
        return false;
    size_t slash = linkKey.rfind('/');
    // The target is joined to the link's folder and resolved from there. For example, link "a/b/l"
    // with target "../c" gives "a/b/../c", which resolves to "a/c". A link at the root gives
    // "/target", whose empty first part is dropped.
    std::string path = (slash == std::string::npos ? "" : linkKey.substr(0, slash)) + "/" + target;
    return ResolveRelativePath(path, "/", '/', resolved);
}

bool ResolveRelativePath(const std::string &path, const char *separators, char joiner, std::string *resolved)
{
    std::vector<std::string> parts;
    for (size_t start = 0; start <= path.size();) {
        size_t end = path.find_first_of(separators, start);
        if (end == std::string::npos)
            end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") {
            // A ".." with nothing left to drop would climb above the start.
            if (parts.empty())
                return false;
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    resolved->clear();
    for (const std::string &part : parts) {
        if (!resolved->empty())
            *resolved += joiner;
        *resolved += part;
    }
    // A path that cancels out entirely, such as "a/..", names nothing and fails.
    return !resolved->empty();
}
