// Instructions per byte, counted by callgrind (stable on a shared machine,
// where timings are not): decodes each compressed corpus that bench_inflate
// wrote (`bench_inflate dump DIR`) once with our decoder and its CRC, as the
// stub does, and, where built with the peers (COUNT_PEERS), with zlib and
// libdeflate and their CRCs; then the CRC alone over the first corpus.  Every
// measured piece is one callgrind dump named "decoder corpus-level"; outside
// valgrind the client requests do nothing.  Built for x86-64 by CMake and,
// by scripts/bench.sh, for i386 Linux, so the 32-bit release's own code is
// counted too.
//   count_inflate DIR         everything, for callgrind
//   count_inflate DIR once    only one decode per corpus with ours, for an
//                             emulator that counts all it runs
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "counting.h"
#include "crc/crc.h"
#include "crc_sink.h"
#include "inflate/inflate.h"

#ifdef COUNT_PEERS
#include <libdeflate.h>
#include <zlib.h>
#endif

typedef std::vector<uint8_t> Bytes;

// A 32 KiB piece of data at `at`, or what is left.
static size_t Piece(const Bytes &data, size_t at)
{
    size_t left = data.size() - at;
    return left < (size_t)WINDOW_SIZE ? left : (size_t)WINDOW_SIZE;
}

static bool ReadWhole(const std::string &path, Bytes *out)
{
    FILE *f = fopen(path.c_str(), "rb");
    if (!f)
        return false;
    uint8_t buf[65536];
    size_t n;
    out->clear();
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out->insert(out->end(), buf, buf + n);
    fclose(f);
    return true;
}

static int KeepFlush(void *context, const uint8_t *data, uint32_t count)
{
    Bytes *b = (Bytes *)context;
    b->insert(b->end(), data, data + count);
    return INFLATE_OK;
}

static uint32_t CrcPieces(const uint32_t *table, const Bytes &data)
{
    uint32_t crc = 0;
    for (size_t at = 0; at < data.size(); at += WINDOW_SIZE)
        crc = CrcUpdate(table, crc, data.data() + at, Piece(data, at));
    return crc;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: count_inflate DIR\n");
        return 2;
    }
    std::string dir = argv[1];
    bool once = argc > 2 && strcmp(argv[2], "once") == 0;
    std::vector<uint32_t> table(CRC_TABLE_WORDS);
    CrcInit(table.data());
    Bytes window(WINDOW_SIZE);
    InflateStream stream;
    memset(&stream, 0, sizeof stream);
    stream.window = window.data();
    Bytes z, out, plain;
    int failures = 0;
    const char *corpora[] = {"text", "binaries", "incompressible", "repetitive"};
    for (const char *corpus : corpora) {
        for (int level : {1, 6, 9}) {
            std::string name = std::string(corpus) + "-" + std::to_string(level);
            if (!ReadWhole(dir + "/" + name + ".deflate", &z))
                continue;
            Bytes crcText;
            ReadWhole(dir + "/" + name + ".crc", &crcText);
            uint32_t want = (uint32_t)strtoul(std::string(crcText.begin(), crcText.end()).c_str(), 0, 16);
            size_t size = (size_t)atol(std::string(crcText.begin() + 9, crcText.end()).c_str());
            // Warm up the decoder's work area and fixed tables outside the
            // count; the first corpus's output is kept for the CRC alone.
            stream.inputPtr = z.data();
            stream.inputEnd = z.data() + z.size();
            if (!once) {
                stream.hooks.flush = KeepFlush;
                stream.hooks.flushContext = &out;
                out.clear();
                Inflate(&stream);
                if (plain.empty())
                    plain = out;
            }
            CrcSink c = {table.data(), 0};
            stream.hooks.flush = CrcSinkFlush;
            stream.hooks.flushContext = &c;
            stream.inputPtr = z.data();
            Counting();
            int r = Inflate(&stream);
            Counted("ours " + name);
            if (r != INFLATE_OK || c.crc != want) {
                fprintf(stderr, "%s: ours failed\n", name.c_str());
                failures++;
            }
            printf("%s %zu\n", name.c_str(), size);
            if (once)
                continue;
#ifdef COUNT_PEERS
            out.resize(size);
            z_stream zs;
            memset(&zs, 0, sizeof zs);
            inflateInit2(&zs, -15);
            zs.next_in = z.data();
            zs.avail_in = (uInt)z.size();
            zs.next_out = out.data();
            zs.avail_out = (uInt)out.size();
            Counting();
            inflate(&zs, Z_FINISH);
            uint32_t zc = (uint32_t)crc32(0, out.data(), (uInt)zs.total_out);
            Counted("zlib " + name);
            inflateEnd(&zs);
            libdeflate_decompressor *d = libdeflate_alloc_decompressor();
            size_t n = 0;
            Counting();
            libdeflate_deflate_decompress(d, z.data(), z.size(), out.data(), out.size(), &n);
            uint32_t lc = libdeflate_crc32(0, out.data(), n);
            Counted("libdeflate " + name);
            libdeflate_free_decompressor(d);
            if (zc != want || lc != want) {
                fprintf(stderr, "%s: a peer failed\n", name.c_str());
                failures++;
            }
#endif
        }
    }
    if (once) {
        FreeInflateRun(&stream);
        return failures ? 1 : 0;
    }
    // The CRC alone over the first corpus, in the decoder's 32 KiB pieces,
    // both paths of ours.
    uint32_t want = CrcPieces(table.data(), plain);
    Counting();
    uint32_t a = CrcPieces(table.data(), plain);
    Counted("ours crc");
    printf("crc %zu\n", plain.size());
    std::vector<uint32_t> tableOnly(CRC_TABLE_WORDS);
    CrcInitPath(tableOnly.data(), CRC_PATH_TABLE);
    Counting();
    uint32_t t = CrcPieces(tableOnly.data(), plain);
    Counted("ours-table crc");
    if (a != want || t != want)
        failures++;
#ifdef COUNT_PEERS
    uint32_t b = 0, d = 0;
    Counting();
    for (size_t at = 0; at < plain.size(); at += WINDOW_SIZE)
        b = (uint32_t)crc32(b, plain.data() + at, (uInt)Piece(plain, at));
    Counted("zlib crc");
    Counting();
    for (size_t at = 0; at < plain.size(); at += WINDOW_SIZE)
        d = libdeflate_crc32(d, plain.data() + at, Piece(plain, at));
    Counted("libdeflate crc");
    if (b != want || d != want)
        failures++;
#endif
    FreeInflateRun(&stream);
    return failures ? 1 : 0;
}
