// The benchmarks' corpora, made reproducibly from the machine's own files:
// text from /usr/share/doc, programs from /usr/bin, seeded noise and a
// repeated pattern, CORPUS_SIZE bytes each, so the Deflate and the LZMA
// tables measure the same kinds of data.
#ifndef SFX_BENCH_CORPUS_H
#define SFX_BENCH_CORPUS_H

#include <stddef.h>
#include <stdint.h>

#include <filesystem>
#include <vector>

typedef std::vector<uint8_t> Bytes;

static const size_t CORPUS_SIZE = 8u << 20;

// A whole file; empty when it cannot be read.  With `gunzip`, a .gz file's
// content.
Bytes ReadFile(const std::filesystem::path &path, bool gunzip = false);

// Regular files under `root` in path order, each distinct content once, until
// CORPUS_SIZE bytes; with `text`, only files without a zero byte.  With
// `gunzip`, compressed files (.gz) count by their content, else not at all.
Bytes Gather(const char *root, bool text, bool gunzip);

Bytes Noise();
Bytes Pattern();

#endif
