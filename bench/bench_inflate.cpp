// Decoding speed against zlib and libdeflate, on the same corpus in one
// process, each decoder with its CRC-32 as it would be used:
//   ours        32 KiB window, CRC at every flush, a flush hook that only
//               computes the CRC and discards the bytes (the worker's path
//               without the file write);
//   zlib        raw inflate into one output buffer, then crc32 over it;
//   libdeflate  libdeflate_deflate_decompress into one buffer, then
//               libdeflate_crc32.
// The corpus is built reproducibly from the machine's own files: text from
// /usr/share/doc, programs from /usr/bin, seeded noise and a repeated
// pattern, each compressed by zlib at levels 1, 6 and 9.  Figures are MB/s of
// decoded output (best of several runs) and the ratios ours/zlib and
// ours/libdeflate.  A second table times CRC-32 alone.
#include <libdeflate.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "corpus.h"
#include "crc/crc.h"
#include "crc_sink.h"
#include "inflate/inflate.h"
#include "raw_deflate.h"

// ---------------------------------------------------------------------------
// The three decoders

struct Ours {
    std::vector<uint32_t> table = std::vector<uint32_t>(CRC_TABLE_WORDS);
    Bytes window = Bytes(WINDOW_SIZE);
    InflateStream stream;
    Ours()
    {
        CrcInit(table.data());
        memset(&stream, 0, sizeof stream);
        stream.window = window.data();
    }
    ~Ours() { FreeInflateRun(&stream); }
    uint32_t Run(const Bytes &z)
    {
        CrcSink c = {table.data(), 0};
        stream.inputPtr = z.data();
        stream.inputEnd = z.data() + z.size();
        stream.hooks.flush = CrcSinkFlush;
        stream.hooks.flushContext = &c;
        if (Inflate(&stream) != INFLATE_OK)
            return 1;
        return c.crc;
    }
};

static uint32_t RunZlib(const Bytes &z, Bytes &out)
{
    z_stream zs;
    memset(&zs, 0, sizeof zs);
    inflateInit2(&zs, -15);
    zs.next_in = (Bytef *)z.data();
    zs.avail_in = (uInt)z.size();
    zs.next_out = out.data();
    zs.avail_out = (uInt)out.size();
    int r = inflate(&zs, Z_FINISH);
    size_t n = zs.total_out;
    inflateEnd(&zs);
    if (r != Z_STREAM_END)
        return 1;
    return (uint32_t)crc32(0, out.data(), (uInt)n);
}

static uint32_t RunLibdeflate(libdeflate_decompressor *d, const Bytes &z, Bytes &out)
{
    size_t n = 0;
    if (libdeflate_deflate_decompress(d, z.data(), z.size(), out.data(), out.size(), &n) != LIBDEFLATE_SUCCESS)
        return 1;
    return libdeflate_crc32(0, out.data(), n);
}

// Best of `runs` timings of each of three functions, in seconds.  The three
// take turns, so a machine whose load changes meanwhile slows them alike.
template <typename A, typename B, typename C>
static void Best3(int runs, A a, B b, C c, double best[3])
{
    best[0] = best[1] = best[2] = 1e9;
    for (int i = 0; i < runs; i++)
        for (int k = 0; k < 3; k++) {
            auto t0 = std::chrono::steady_clock::now();
            if (k == 0)
                a();
            else if (k == 1)
                b();
            else
                c();
            double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            best[k] = std::min(best[k], s);
        }
}

// Writes every corpus at every level as DIR/corpus-level.deflate, with its
// CRC-32 and size in DIR/corpus-level.crc, for count_inflate.
static int Dump(const char *dir, const char *const names[], const Bytes *data, int count)
{
    for (int i = 0; i < count; i++)
        for (int level : {1, 6, 9}) {
            Bytes z = RawDeflate(data[i], level);
            std::string base = std::string(dir) + "/" + names[i] + "-" + std::to_string(level);
            FILE *f = fopen((base + ".deflate").c_str(), "wb");
            if (!f)
                return 1;
            fwrite(z.data(), 1, z.size(), f);
            fclose(f);
            f = fopen((base + ".crc").c_str(), "w");
            if (!f)
                return 1;
            fprintf(f, "%08x %zu\n", (unsigned)crc32(0, data[i].data(), (uInt)data[i].size()), data[i].size());
            fclose(f);
        }
    return 0;
}

// bench_inflate [runs [corpus [level]]]: the corpus and level narrow the first
// table to one row (handy under a profiler).
// bench_inflate dump DIR: writes the compressed corpora for count_inflate.
int main(int argc, char **argv)
{
    if (argc > 2 && strcmp(argv[1], "dump") == 0) {
        const char *names[] = {"text", "binaries", "incompressible", "repetitive"};
        Bytes data[] = {Gather("/usr/share/doc", true, true), Gather("/usr/bin", false, true), Noise(), Pattern()};
        return Dump(argv[2], names, data, 4);
    }
    int runs = argc > 1 ? atoi(argv[1]) : 15;
    const char *onlyCorpus = argc > 2 ? argv[2] : 0;
    int onlyLevel = argc > 3 ? atoi(argv[3]) : 0;
    struct Corpus {
        const char *name;
        Bytes data;
    } corpora[] = {
        {"text", Gather("/usr/share/doc", true, true)},
        {"binaries", Gather("/usr/bin", false, true)},
        {"incompressible", Noise()},
        {"repetitive", Pattern()},
    };

    Ours ours;
    libdeflate_decompressor *ld = libdeflate_alloc_decompressor();
    int failures = 0;
    double worstZlib = 1e9;
    printf("Inflate + CRC-32, MB/s of output (best of %d)\n", runs);
    printf("%-15s %5s %9s %9s %7s %9s %9s %9s %9s\n", "corpus", "level", "size MB", "ratio", "ours", "zlib",
           "libdefl", "ours/zlib", "ours/ldef");
    for (Corpus &c : corpora) {
        if (onlyCorpus && strcmp(onlyCorpus, c.name) != 0)
            continue;
        uint32_t want = (uint32_t)crc32(0, c.data.data(), (uInt)c.data.size());
        Bytes out(c.data.size());
        for (int level : {1, 6, 9}) {
            if (onlyLevel && level != onlyLevel)
                continue;
            Bytes z = RawDeflate(c.data, level);
            uint32_t a = 0, b = 0, d = 0;
            double t[3];
            Best3(runs, [&] { a = ours.Run(z); }, [&] { b = RunZlib(z, out); }, [&] { d = RunLibdeflate(ld, z, out); }, t);
            double tOurs = t[0], tZlib = t[1], tLd = t[2];
            if (a != want || b != want || d != want) {
                printf("%s level %d: CRC mismatch (ours %08x zlib %08x libdeflate %08x want %08x)\n", c.name, level,
                       a, b, d, want);
                failures++;
            }
            double mb = c.data.size() / 1e6;
            printf("%-15s %5d %9.1f %9.3f %7.0f %9.0f %9.0f %9.2f %9.2f\n", c.name, level, mb,
                   (double)z.size() / c.data.size(), mb / tOurs, mb / tZlib, mb / tLd, tZlib / tOurs, tLd / tOurs);
            worstZlib = std::min(worstZlib, tZlib / tOurs);
        }
    }
    libdeflate_free_decompressor(ld);

    if (onlyCorpus)
        return failures ? 1 : 0;
    printf("\nCRC-32 alone, MB/s (best of %d)\n", runs);
    printf("%-15s %9s %9s %9s %9s %9s\n", "buffer", "ours", "zlib", "libdefl", "ours/zlib", "ours/ldef");
    const Bytes &text = corpora[0].data;
    for (size_t piece : {(size_t)WINDOW_SIZE, text.size()}) {
        uint32_t a = 0, b = 0, d = 0;
        auto chunks = [&](auto f) {
            uint32_t crc = 0;
            for (size_t at = 0; at < text.size(); at += piece)
                crc = f(crc, text.data() + at, std::min(piece, text.size() - at));
            return crc;
        };
        double t[3];
        Best3(
            runs,
            [&] { a = chunks([&](uint32_t crc, const uint8_t *p, size_t n) { return CrcUpdate(ours.table.data(), crc, p, n); }); },
            [&] { b = chunks([](uint32_t crc, const uint8_t *p, size_t n) { return (uint32_t)crc32(crc, p, (uInt)n); }); },
            [&] { d = chunks([](uint32_t crc, const uint8_t *p, size_t n) { return libdeflate_crc32(crc, p, n); }); }, t);
        double tOurs = t[0], tZlib = t[1], tLd = t[2];
        if (a != b || b != d)
            failures++;
        double mb = text.size() / 1e6;
        std::string name = piece == WINDOW_SIZE ? "32 KiB pieces" : "one piece";
        printf("%-15s %9.0f %9.0f %9.0f %9.2f %9.2f\n", name.c_str(), mb / tOurs, mb / tZlib, mb / tLd, tZlib / tOurs,
               tLd / tOurs);
    }
    printf("\nworst ours/zlib: %.2f%s\n", worstZlib, worstZlib < 1.0 ? "  (below 1.0)" : "");
    return failures ? 1 : 0;
}
