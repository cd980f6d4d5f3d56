// liblzma as the control for our LZMA decoder: method-14 entry data made by
// its raw LZMA1 encoder, and the same data decoded by its raw decoder with
// the rules of a ZIP entry (the declared size, the end marker as general
// purpose bit 1 says).  Shared by the unit tests, the fuzz target and the
// benchmarks.
#ifndef SFX_LZMA_MODEL_H
#define SFX_LZMA_MODEL_H

#include <lzma.h>
#include <stdint.h>
#include <string.h>

#include <vector>

namespace lzmamodel {

typedef std::vector<uint8_t> Bytes;

struct Params {
    uint32_t dictSize = 1 << 20;
    uint32_t lc = 3, lp = 0, pb = 2;
    bool endMarker = false;
    uint32_t preset = 6;
};

// The 9 bytes before the range-coded stream: version, properties size 5,
// the lc/lp/pb byte and the dictionary size.
inline Bytes Header(const Params &p)
{
    uint8_t props = (uint8_t)((p.pb * 5 + p.lp) * 9 + p.lc);
    return Bytes{9, 20, 5, 0, props, (uint8_t)p.dictSize, (uint8_t)(p.dictSize >> 8), (uint8_t)(p.dictSize >> 16),
                 (uint8_t)(p.dictSize >> 24)};
}

// An entry's data for `data`: header and stream.  Empty when liblzma fails.
inline Bytes Compress(const uint8_t *data, size_t size, const Params &p)
{
    lzma_options_lzma opt;
    if (lzma_lzma_preset(&opt, p.preset))
        return Bytes();
    opt.dict_size = p.dictSize;
    opt.lc = p.lc;
    opt.lp = p.lp;
    opt.pb = p.pb;
    opt.ext_flags = p.endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
    opt.ext_size_low = (uint32_t)size;
    opt.ext_size_high = (uint32_t)((uint64_t)size >> 32);
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &opt}, {LZMA_VLI_UNKNOWN, NULL}};
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_raw_encoder(&s, filters) != LZMA_OK)
        return Bytes();
    Bytes out = Header(p);
    size_t headerSize = out.size();
    out.resize(headerSize + size + size / 2 + 4096);
    s.next_in = data;
    s.avail_in = size;
    s.next_out = out.data() + headerSize;
    s.avail_out = out.size() - headerSize;
    lzma_ret r = lzma_code(&s, LZMA_FINISH);
    size_t written = out.size() - s.avail_out;
    lzma_end(&s);
    if (r != LZMA_STREAM_END)
        return Bytes();
    out.resize(written);
    return out;
}

inline Bytes Compress(const Bytes &data, const Params &p)
{
    return Compress(data.data(), data.size(), p);
}

// liblzma's options for an entry whose data starts at `data`: the lc/lp/pb
// byte and the dictionary size of its 9-byte header, a dictionary below
// 4 KiB read as 4 KiB.  False when the header is not one: too short, a
// properties size other than 5, or a properties byte past 9 * 5 * 5.
inline bool LzmaOptionsFromHeader(const uint8_t *data, size_t size, lzma_options_lzma *opt)
{
    if (size < 9 || data[2] != 5 || data[3] != 0 || data[4] >= 9 * 5 * 5)
        return false;
    memset(opt, 0, sizeof *opt);
    uint32_t d = data[4];
    opt->lc = d % 9;
    opt->lp = (d / 9) % 5;
    opt->pb = d / 45;
    opt->dict_size = (uint32_t)data[5] | (uint32_t)data[6] << 8 | (uint32_t)data[7] << 16 | (uint32_t)data[8] << 24;
    if (opt->dict_size < 4096)
        opt->dict_size = 4096;
    return true;
}

struct Result {
    bool ok = false;        // the entry decodes to exactly `declared` bytes
    Bytes output;           // what liblzma produced, up to the declared size and one byte more
};

// Decodes an entry's data as a ZIP entry of `declared` bytes.  Without the
// end marker the stream ends at the declared size; with it, after the
// marker, which must follow the declared size's last byte.  A dictionary
// size is taken as it stands: callers keep it within memory.
inline Result Decode(const uint8_t *data, size_t size, uint32_t declared, bool endMarker)
{
    Result result;
    lzma_options_lzma opt;
    if (!LzmaOptionsFromHeader(data, size, &opt))
        return result;
    lzma_filter filters[2] = {{LZMA_FILTER_LZMA1, &opt}, {LZMA_VLI_UNKNOWN, NULL}};
    if (!endMarker) {
        filters[0].id = LZMA_FILTER_LZMA1EXT;
        opt.ext_size_low = declared;
        opt.ext_size_high = 0;
    }
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_raw_decoder(&s, filters) != LZMA_OK)
        return result;
    // One byte more than declared shows a stream that goes on.
    result.output.resize((size_t)declared + 1);
    s.next_in = data + 9;
    s.avail_in = size - 9;
    s.next_out = result.output.data();
    s.avail_out = result.output.size();
    lzma_ret r = LZMA_OK;
    while (r == LZMA_OK && s.avail_out > 0) {
        size_t before = s.avail_in + s.avail_out;
        r = lzma_code(&s, LZMA_FINISH);
        if (r == LZMA_OK && s.avail_in + s.avail_out == before)
            break;
    }
    size_t produced = result.output.size() - s.avail_out;
    result.output.resize(produced);
    result.ok = r == LZMA_STREAM_END && produced == declared;
    lzma_end(&s);
    return result;
}

}  // namespace lzmamodel

#endif
