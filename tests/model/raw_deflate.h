// Raw Deflate streams (no zlib header) made by zlib, for the tests and the
// benchmarks that need valid input of a chosen level, window and strategy.
#ifndef SFX_RAW_DEFLATE_H
#define SFX_RAW_DEFLATE_H

#include <stdint.h>
#include <string.h>
#include <zlib.h>

#include <vector>

// Empty when zlib refused the parameters or did not finish the stream.
inline std::vector<uint8_t> RawDeflate(const std::vector<uint8_t> &data, int level, int windowBits = 15,
                                       int memLevel = 8, int strategy = Z_DEFAULT_STRATEGY)
{
    z_stream zs;
    memset(&zs, 0, sizeof zs);
    if (deflateInit2(&zs, level, Z_DEFLATED, -windowBits, memLevel, strategy) != Z_OK)
        return {};
    std::vector<uint8_t> out(deflateBound(&zs, data.size()) + 16);
    zs.next_in = (Bytef *)data.data();
    zs.avail_in = (uInt)data.size();
    zs.next_out = out.data();
    zs.avail_out = (uInt)out.size();
    int result = deflate(&zs, Z_FINISH);
    out.resize(result == Z_STREAM_END ? zs.total_out : 0);
    deflateEnd(&zs);
    return out;
}

#endif
