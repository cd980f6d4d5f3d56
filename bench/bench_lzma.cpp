// The LZMA decoder against liblzma's raw LZMA1 decoder, on the same corpora
// in one process: timed (MB/s of output, best of several runs, and the
// ratio liblzma time / our time) and, under callgrind, counted (instructions
// per byte of output).  Decoding only, no CRC: ours hands each flush to a
// hook that drops it, liblzma decodes into one output buffer.
//
// The corpora are the Deflate benchmark's kinds, made the same way: text
// from /usr/share/doc, programs from /usr/bin, seeded noise and a repeated
// pattern, 8 MiB each, compressed by liblzma at presets 1 (fast) and 6 (the
// default) with an 8 MiB dictionary, without the end marker.
//   bench_lzma [runs]          the timed table
//   bench_lzma dump DIR        writes the compressed corpora for `count`
//   bench_lzma count DIR       decodes each once with each decoder, one
//                              callgrind dump per decode ("ours text-6")
#include <lzma.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "corpus.h"
#include "counting.h"
#include "lzma/lzma.h"
#include "lzma_model.h"

namespace fs = std::filesystem;

static void WriteFile(const std::string &path, const Bytes &b)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f) {
        fwrite(b.data(), 1, b.size(), f);
        fclose(f);
    }
}

static int Drop(void *context, const uint8_t *data, uint32_t count)
{
    (void)data;
    *(uint64_t *)context += count;
    return DECODE_OK;
}

struct Ours {
    LzmaStream stream;
    Ours() { memset(&stream, 0, sizeof stream); }
    ~Ours() { FreeLzmaRun(&stream); }
    uint64_t Run(const Bytes &packed, uint32_t size)
    {
        uint64_t total = 0;
        stream.inputPtr = packed.data();
        stream.inputEnd = packed.data() + packed.size();
        stream.hooks.nextInput = NULL;
        stream.hooks.flush = Drop;
        stream.hooks.flushContext = &total;
        return LzmaDecode(&stream, size, 0) == LZ_OK ? total : 0;
    }
};

// liblzma's raw decoder, as the model runs it but into a buffer made once.
static uint64_t RunLiblzma(const Bytes &packed, Bytes &out)
{
    lzma_options_lzma opt;
    if (!lzmamodel::LzmaOptionsFromHeader(packed.data(), packed.size(), &opt))
        return 0;
    opt.ext_size_low = (uint32_t)out.size();
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, NULL}};
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&s, filters) != LZMA_OK)
        return 0;
    s.next_in = packed.data() + 9;
    s.avail_in = packed.size() - 9;
    s.next_out = out.data();
    s.avail_out = out.size();
    lzma_ret r = lzma_code(&s, LZMA_FINISH);
    uint64_t total = out.size() - s.avail_out;
    lzma_end(&s);
    return r == LZMA_STREAM_END ? total : 0;
}

static double Seconds(const std::chrono::steady_clock::time_point &start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Corpus {
    std::string name;
    Bytes data;
};

static std::vector<Corpus> Corpora()
{
    return {{"text", Gather("/usr/share/doc", true, false)},
            {"binaries", Gather("/usr/bin", false, false)},
            {"incompressible", Noise()},
            {"repetitive", Pattern()}};
}

static Bytes Pack(const Bytes &data, uint32_t preset)
{
    lzmamodel::Params p;
    p.preset = preset;
    p.dictSize = 8u << 20;
    return lzmamodel::Compress(data, p);
}

static const uint32_t PRESETS[] = {1, 6};

static int Dump(const char *dir)
{
    fs::create_directories(dir);
    for (const Corpus &c : Corpora()) {
        for (uint32_t preset : PRESETS) {
            std::string base = std::string(dir) + "/" + c.name + "-" + std::to_string(preset);
            WriteFile(base + ".lzma", Pack(c.data, preset));
            std::string size = std::to_string(c.data.size());
            WriteFile(base + ".size", Bytes(size.begin(), size.end()));
        }
    }
    return 0;
}

static int Count(const char *dir)
{
    std::vector<fs::path> files;
    for (const auto &e : fs::directory_iterator(dir))
        if (e.path().extension() == ".lzma")
            files.push_back(e.path());
    std::sort(files.begin(), files.end());
    Ours ours;
    for (const fs::path &f : files) {
        Bytes packed = ReadFile(f);
        fs::path sizePath = f;
        sizePath.replace_extension(".size");
        Bytes sizeText = ReadFile(sizePath);
        uint32_t size = (uint32_t)atol(std::string(sizeText.begin(), sizeText.end()).c_str());
        Bytes out(size);
        std::string key = f.stem().string();
        Counting();
        uint64_t a = ours.Run(packed, size);
        Counted("ours " + key);
        Counting();
        uint64_t b = RunLiblzma(packed, out);
        Counted("liblzma " + key);
        if (a != size || b != size) {
            fprintf(stderr, "%s: decoding failed\n", key.c_str());
            return 1;
        }
        printf("%s %u\n", key.c_str(), size);
    }
    return 0;
}

int main(int argc, char **argv)
{
    if (argc > 2 && strcmp(argv[1], "dump") == 0)
        return Dump(argv[2]);
    if (argc > 2 && strcmp(argv[1], "count") == 0)
        return Count(argv[2]);
    int runs = argc > 1 ? atoi(argv[1]) : 7;
    Ours ours;
    int failures = 0;
    double worst = 1e9;
    printf("LZMA decoding, MB/s of output (best of %d)\n", runs);
    printf("%-15s %6s %8s %7s %7s %8s %13s\n", "corpus", "preset", "size MB", "ratio", "ours", "liblzma",
           "ours/liblzma");
    for (const Corpus &c : Corpora()) {
        Bytes out(c.data.size());
        for (uint32_t preset : PRESETS) {
            Bytes packed = Pack(c.data, preset);
            double tOurs = 1e9, tTheirs = 1e9;
            for (int r = 0; r < runs; r++) {
                auto start = std::chrono::steady_clock::now();
                uint64_t a = ours.Run(packed, (uint32_t)c.data.size());
                tOurs = std::min(tOurs, Seconds(start));
                start = std::chrono::steady_clock::now();
                uint64_t b = RunLiblzma(packed, out);
                tTheirs = std::min(tTheirs, Seconds(start));
                if (a != c.data.size() || b != c.data.size())
                    failures++;
            }
            double mb = c.data.size() / 1e6;
            printf("%-15s %6u %8.1f %7.3f %7.0f %8.0f %13.2f\n", c.name.c_str(), preset, mb,
                   (double)packed.size() / c.data.size(), mb / tOurs, mb / tTheirs, tTheirs / tOurs);
            worst = std::min(worst, tTheirs / tOurs);
        }
    }
    printf("lowest ratio ours/liblzma: %.2f\n", worst);
    if (failures)
        printf("%d decodes failed\n", failures);
    return failures ? 1 : 0;
}
