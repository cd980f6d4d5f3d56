/*
 * Builds the benchmark corpora from data on the machine or generated in code. ReadFile returns a
 * file whole, or through zlib's gz reader when asked. Gather walks a tree in sorted path order and
 * joins distinct, large-enough files until CORPUS_SIZE. Noise and Pattern make fixed content.
 */
#include "corpus.h"

#include <stdio.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <set>

namespace fs = std::filesystem;

Bytes ReadFile(const fs::path &path, bool gunzip)
{
    Bytes b;
    uint8_t buf[65536];
    if (gunzip && path.extension() == ".gz") {
        gzFile f = gzopen(path.c_str(), "rb");
        if (!f)
            return b;
        int n;
        // gzread returns 0 at the end and a negative value on error; either stops the loop,
        // keeping what was read.
        while ((n = gzread(f, buf, sizeof buf)) > 0)
            b.insert(b.end(), buf, buf + n);
        gzclose(f);
        return b;
    }
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return b;
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        b.insert(b.end(), buf, buf + n);
    fclose(f);
    return b;
}

Bytes Gather(const char *root, bool text, bool gunzip)
{
    std::vector<fs::path> paths;
    std::error_code ec;
    // Unreadable folders are skipped rather than thrown; any other iteration error ends the walk
    // with the paths found so far.
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (it->is_regular_file(ec) && !it->is_symlink(ec) && (gunzip || it->path().extension() != ".gz"))
            paths.push_back(it->path());
    }
    // Sorting makes the corpus independent of directory order.
    std::sort(paths.begin(), paths.end());
    Bytes corpus;
    std::set<uint64_t> seen;
    for (const fs::path &p : paths) {
        Bytes b = ReadFile(p, gunzip);
        if (b.size() < 256 || (text && std::find(b.begin(), b.end(), 0) != b.end()))
            continue;
        // The CRC-32 sits in the low 32 bits and the size in the high ones, so copies and hard
        // links count once.
        if (!seen.insert(crc32(0, b.data(), (uInt)b.size()) ^ (uint64_t)b.size() << 32).second)
            continue;
        corpus.insert(corpus.end(), b.begin(), b.end());
        if (corpus.size() >= CORPUS_SIZE)
            break;
    }
    // The last file may overshoot; this trims it to CORPUS_SIZE.
    corpus.resize(std::min(corpus.size(), CORPUS_SIZE));
    return corpus;
}

Bytes Noise()
{
    Bytes b(CORPUS_SIZE);
    // A fixed-seed xorshift, so every run makes the same bytes.
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (auto &c : b) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        c = (uint8_t)(x >> 24);
    }
    return b;
}

Bytes Pattern()
{
    const char *line = "0123456789 The quick brown fox jumps over the lazy dog. ";
    Bytes b;
    while (b.size() < CORPUS_SIZE)
        b.insert(b.end(), line, line + strlen(line));
    b.resize(CORPUS_SIZE);
    return b;
}
