// The Deflate64 decoder (see deflate64.h): canonical Huffman codes decoded a
// bit at a time from their code counts, as RFC 1951 describes them, with
// the three Deflate64 changes in the length and distance tables.
#include "deflate64.h"

#include <vector>

// The window is 64 KiB, the history Deflate64 allows. It sizes the ring buffer and bounds the
// distance check.
enum {
    D64_WINDOW = 65536,
    D64_MAX_BITS = 15,
    D64_LENGTH_CODES = 286,          // 257 literal/length symbols, 29 length codes
    D64_DISTANCE_CODES = 32,
    D64_FIXED_LENGTH_CODES = 288
};

// The last entry is a Deflate64 change: length symbol 285 has base 3 and 16 extra bits, so it
// covers 3 to 65538.
static const uint16_t LENGTH_BASE[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                         31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 3};
static const uint8_t LENGTH_EXTRA[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                         2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 16};
// Codes 30 and 31 are Deflate64 additions: 49153 plus 14 extra bits reaches 65536, the whole
// window.
static const uint32_t DISTANCE_BASE[32] = {1,    2,    3,    4,    5,    7,     9,     13,    17,    25,   33,
                                           49,   65,   97,   129,  193,  257,   385,   513,   769,   1025, 1537,
                                           2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 32769, 49153};
static const uint8_t DISTANCE_EXTRA[32] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,  6,
                                           7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 14, 14};

// A canonical code: how many codes of each length, and the symbols in code
// order.
struct Huffman {
    // count[len] is the number of symbols whose code is len bits long. The symbol array is sized
    // for the 288 fixed literal/length symbols, the largest table built.
    uint16_t count[D64_MAX_BITS + 1];
    uint16_t symbol[D64_FIXED_LENGTH_CODES];
};

struct Decoder {
    const uint8_t *input;
    size_t size, at;                 // input bytes and the next one to read
    // bitCount stays below 8 between calls, because Bits loads a byte only while it holds fewer
    // bits than needed.
    uint32_t bits;                   // bit buffer, next bit lowest
    int bitCount;
    std::vector<uint8_t> window;     // the last D64_WINDOW bytes written
    uint64_t written;                // bytes decoded so far
    Deflate64Sink sink;
    void *context;
    // An empty string here means the sink stopped the decoding, as opposed to bad data.
    const char *fault;               // what went wrong, or null
};

// Bits come least significant first. Running out of input sets the fault and returns 0, so callers
// test d->fault rather than the value.
static uint32_t Bits(Decoder *d, int need)
{
    while (d->bitCount < need) {
        if (d->at == d->size) {
            d->fault = "its Deflate64 data ends before its last block";
            return 0;
        }
        d->bits |= (uint32_t)d->input[d->at++] << d->bitCount;
        d->bitCount += 8;
    }
    uint32_t value = d->bits & ((1u << need) - 1);
    d->bits >>= need;
    d->bitCount -= need;
    return value;
}

static bool Flush(Decoder *d, size_t count)
{
    if (count && !d->sink(d->context, d->window.data(), count)) {
        d->fault = "";
        return false;
    }
    return true;
}

static bool Put(Decoder *d, uint8_t byte)
{
    // The window is a ring indexed by written % D64_WINDOW. Each time written reaches a multiple
    // of 65536, the buffer holds exactly those bytes in order and goes to the sink.
    d->window[d->written++ % D64_WINDOW] = byte;
    return d->written % D64_WINDOW != 0 || Flush(d, D64_WINDOW);
}

// Builds the code from its lengths; false for a set of lengths that is
// over-subscribed, or incomplete and more than one code.
static bool Build(Huffman *h, const uint8_t *lengths, int n)
{
    for (int len = 0; len <= D64_MAX_BITS; len++)
        h->count[len] = 0;
    for (int i = 0; i < n; i++)
        h->count[lengths[i]]++;
    if (h->count[0] == n)
        return true;                 // no codes: only an error if a symbol is read
    // left counts the codes still unused at each length. For lengths {1,1} it ends at 2 - 2 = 0
    // (complete); {1,1,1} give -1 (over-subscribed); a lone {1} leaves 1, which the final test
    // allows.
    int left = 1;
    for (int len = 1; len <= D64_MAX_BITS; len++) {
        left = (left << 1) - h->count[len];
        if (left < 0)
            return false;
    }
    // offsets[len] is where codes of length len begin in symbol, so symbols are sorted by length
    // and then by number.
    uint16_t offsets[D64_MAX_BITS + 1];
    offsets[1] = 0;
    for (int len = 1; len < D64_MAX_BITS; len++)
        offsets[len + 1] = (uint16_t)(offsets[len] + h->count[len]);
    for (int i = 0; i < n; i++)
        if (lengths[i])
            h->symbol[offsets[lengths[i]]++] = (uint16_t)i;
    return left == 0 || n - h->count[0] == 1;
}

// Code bits arrive most significant first. `first` is the first code of the current length and
// `index` its first symbol, so a code below first + count maps to a symbol.
static int Decode(Decoder *d, const Huffman *h)
{
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= D64_MAX_BITS; len++) {
        code |= (int)Bits(d, 1);
        if (d->fault)
            return -1;
        int count = h->count[len];
        if (code - count < first)
            return h->symbol[index + (code - first)];
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    d->fault = "its Deflate64 data holds a code that no table has";
    return -1;
}

static bool Stored(Decoder *d)
{
    // Drops the rest of the current byte to reach a byte boundary; since fewer than 8 bits are
    // ever buffered, no whole byte is lost.
    d->bits = 0;
    d->bitCount = 0;
    if (d->size - d->at < 4) {
        d->fault = "its Deflate64 data ends inside a stored block's header";
        return false;
    }
    unsigned length = d->input[d->at] | d->input[d->at + 1] << 8;
    unsigned check = d->input[d->at + 2] | d->input[d->at + 3] << 8;
    d->at += 4;
    // The check is the length's one's complement: a length of 5 needs 0xFFFA.
    if (length != (~check & 0xFFFF)) {
        d->fault = "its Deflate64 data holds a stored block whose length does not match its check";
        return false;
    }
    if (d->size - d->at < length) {
        d->fault = "its Deflate64 data ends inside a stored block";
        return false;
    }
    for (unsigned i = 0; i < length; i++)
        if (!Put(d, d->input[d->at++]))
            return false;
    return true;
}

static bool Codes(Decoder *d, const Huffman *lengths, const Huffman *distances)
{
    for (;;) {
        int symbol = Decode(d, lengths);
        if (symbol < 0)
            return false;
        if (symbol < 256) {
            if (!Put(d, (uint8_t)symbol))
                return false;
            continue;
        }
        if (symbol == 256)
            return true;
        symbol -= 257;
        if (symbol >= 29) {
            d->fault = "its Deflate64 data holds a length code that does not exist";
            return false;
        }
        uint32_t length = LENGTH_BASE[symbol] + Bits(d, LENGTH_EXTRA[symbol]);
        int code = Decode(d, distances);
        if (code < 0 || d->fault)
            return false;
        uint32_t distance = DISTANCE_BASE[code] + Bits(d, DISTANCE_EXTRA[code]);
        if (d->fault)
            return false;
        // A distance of 65536 is allowed: its slot is the one Put is about to overwrite, and the
        // byte is read before the write.
        if (distance > d->written || distance > D64_WINDOW) {
            d->fault = "its Deflate64 data refers back past its start";
            return false;
        }
        // Copying one byte at a time lets an overlapping copy repeat: after "a", distance 1 and
        // length 4 give "aaaa".
        for (; length; length--)
            if (!Put(d, d->window[(d->written - distance) % D64_WINDOW]))
                return false;
    }
}

static bool Fixed(Decoder *d)
{
    // These tables are built once: symbols 0–143 take 8 bits, 144–255 take 9, 256–279 take 7 and
    // 280–287 take 8, and all 32 distance codes take 5.
    static Huffman lengthCode, distanceCode;
    static bool built;
    if (!built) {
        uint8_t lengths[D64_FIXED_LENGTH_CODES];
        for (int i = 0; i < D64_FIXED_LENGTH_CODES; i++)
            lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        Build(&lengthCode, lengths, D64_FIXED_LENGTH_CODES);
        for (int i = 0; i < D64_DISTANCE_CODES; i++)
            lengths[i] = 5;
        Build(&distanceCode, lengths, D64_DISTANCE_CODES);
        built = true;
    }
    return Codes(d, &lengthCode, &distanceCode);
}

static bool Dynamic(Decoder *d)
{
    static const uint8_t ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    // The header holds 257–288 literal/length counts (refused past 286), 1–32 distance counts and
    // 4–19 code-length counts, the last sent in ORDER's sequence.
    int lengthCount = (int)Bits(d, 5) + 257, distanceCount = (int)Bits(d, 5) + 1, codeCount = (int)Bits(d, 4) + 4;
    if (d->fault)
        return false;
    if (lengthCount > D64_LENGTH_CODES) {
        d->fault = "its Deflate64 data declares too many length codes";
        return false;
    }
    uint8_t lengths[D64_LENGTH_CODES + D64_DISTANCE_CODES] = {0};
    for (int i = 0; i < codeCount; i++)
        lengths[ORDER[i]] = (uint8_t)Bits(d, 3);
    Huffman lengthCode, distanceCode;
    if (d->fault || !Build(&lengthCode, lengths, 19)) {
        d->fault = d->fault ? d->fault : "its Deflate64 data holds a damaged code-length code";
        return false;
    }
    for (int i = 0; i < lengthCount + distanceCount;) {
        int symbol = Decode(d, &lengthCode);
        if (symbol < 0)
            return false;
        if (symbol < 16) {
            lengths[i++] = (uint8_t)symbol;
            continue;
        }
        uint8_t repeated = 0;
        int times;
        // Symbol 16 repeats the previous length 3–6 times, 17 writes 3–10 zeros and 18 writes
        // 11–138 zeros. Repeats may cross into the distance lengths, which share the array.
        if (symbol == 16) {
            if (i == 0) {
                d->fault = "its Deflate64 data repeats a code length before the first";
                return false;
            }
            repeated = lengths[i - 1];
            times = 3 + (int)Bits(d, 2);
        } else {
            times = symbol == 17 ? 3 + (int)Bits(d, 3) : 11 + (int)Bits(d, 7);
        }
        if (d->fault || i + times > lengthCount + distanceCount) {
            d->fault = d->fault ? d->fault : "its Deflate64 data repeats code lengths past their count";
            return false;
        }
        while (times--)
            lengths[i++] = repeated;
    }
    // Without a code for symbol 256 the block could never end.
    if (lengths[256] == 0 || !Build(&lengthCode, lengths, lengthCount) ||
        !Build(&distanceCode, lengths + lengthCount, distanceCount)) {
        d->fault = "its Deflate64 data holds a damaged Huffman code";
        return false;
    }
    return Codes(d, &lengthCode, &distanceCode);
}

bool InflateDeflate64(const uint8_t *input, size_t size, Deflate64Sink sink, void *context, std::string *fault)
{
    Decoder d;
    d.input = input;
    d.size = size;
    d.at = 0;
    d.bits = 0;
    d.bitCount = 0;
    d.window.assign(D64_WINDOW, 0);
    d.written = 0;
    d.sink = sink;
    d.context = context;
    d.fault = 0;
    for (bool last = false; !last;) {
        last = Bits(&d, 1) != 0;
        uint32_t type = Bits(&d, 2);
        if (d.fault)
            break;
        bool ok = type == 0 ? Stored(&d) : type == 1 ? Fixed(&d) : type == 2 ? Dynamic(&d) : false;
        if (type == 3)
            d.fault = "its Deflate64 data holds a block of the reserved type 3";
        if (!ok)
            break;
    }
    // Sends the last partial window: after 70000 bytes that is 70000 % 65536 = 4464 bytes from the
    // window's start. A refusal here also sets the empty fault and makes the result false.
    if (!d.fault)
        Flush(&d, d.written % D64_WINDOW);
    *fault = d.fault ? d.fault : "";
    return !d.fault;
}
