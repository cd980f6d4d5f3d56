// The LZMA encoder on liblzma (see lzmaencoder.h).
#include "lzmaencoder.h"

#include "diag.h"
#include "lzma/lzma.h"
#include "streams.h"
#include "header.h"

#include <errno.h>
#include <lzma.h>
#include <string.h>
#include <zlib.h>

#include <vector>

enum {
    LZMA_CHUNK = 256 * 1024
};

bool LzmaEncoderBuiltIn(void)
{
    return true;
}

// The dictionary the preset asks for, but no larger than the file can use
// (its size rounded up to the 4 KiB the stub's buffers come in): the stub
// takes no more anyway, and the encoder's memory grows with it.
static uint32_t DictionaryFor(uint64_t fileSize, uint32_t preset)
{
    uint64_t useful = (fileSize + 4095) & ~(uint64_t)4095;
    if (useful < LZMA_DICT_SIZE_MIN)
        useful = LZMA_DICT_SIZE_MIN;
    if (useful > LZ_DICTIONARY_CAP)
        useful = LZ_DICTIONARY_CAP;
    return useful < preset ? (uint32_t)useful : preset;
}

// The entry's data starts with the encoder's version, the size of the
// properties and the properties themselves (lc, lp, pb in one byte, then the
// dictionary size).
static void StoreLzmaHeader(uint8_t *at, const lzma_options_lzma &options)
{
    at[0] = LZMA_VERSION_MAJOR;
    at[1] = LZMA_VERSION_MINOR;
    StoreLe16(at + 2, 5);
    at[4] = (uint8_t)((options.pb * 5 + options.lp) * 9 + options.lc);
    StoreLe32(at + 5, options.dict_size);
}

// The stream has no end marker (general purpose bit 1 stays clear): the
// header written after the data declares the size, where the stub stops
// anyway, and the marker would only add bytes.
bool LzmaEncodeFile(FILE *in, const std::string &path, uint64_t size, int level, FILE *out, uint32_t *crc,
                    uint64_t *inTotal, uint64_t *outTotal)
{
    lzma_options_lzma options;
    if (lzma_lzma_preset(&options, (uint32_t)level))
        return PackError("cannot set up LZMA for %s", path.c_str());
    options.dict_size = DictionaryFor(size, options.dict_size);
    options.ext_flags = 0;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, 0}};
    lzma_stream stream = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&stream, filters) != LZMA_OK)
        return PackError("liblzma could not start its encoder for %s (too little memory?)", path.c_str());
    std::vector<uint8_t> input(LZMA_CHUNK), output(LZMA_CHUNK);
    StoreLzmaHeader(output.data(), options);
    bool ok = WriteAll(out, output.data(), LZ_HEADER_SIZE);
    uLong sum = crc32(0, Z_NULL, 0);
    *inTotal = 0;
    *outTotal = LZ_HEADER_SIZE;
    lzma_action action = LZMA_RUN;
    lzma_ret result = LZMA_OK;
    while (ok && result != LZMA_STREAM_END) {
        if (stream.avail_in == 0 && action == LZMA_RUN) {
            size_t got = fread(input.data(), 1, input.size(), in);
            if (ferror(in))
                ok = PackError("cannot read %s: %s", path.c_str(), strerror(errno));
            action = got < input.size() ? LZMA_FINISH : LZMA_RUN;
            sum = crc32(sum, input.data(), (uInt)got);
            *inTotal += got;
            stream.next_in = input.data();
            stream.avail_in = got;
        }
        stream.next_out = output.data();
        stream.avail_out = output.size();
        result = lzma_code(&stream, action);
        if (result != LZMA_OK && result != LZMA_STREAM_END)
            ok = PackError("liblzma failed on %s (error %d)", path.c_str(), (int)result);
        size_t made = output.size() - stream.avail_out;
        *outTotal += made;
        ok = ok && WriteAll(out, output.data(), made);
    }
    lzma_end(&stream);
    *crc = (uint32_t)sum;
    return ok;
}
