// A plain, slow model of the Huffman table builder and the Deflate decoder,
// written step by step from their definitions (chained table blocks with a
// header entry, a 32-bit bit buffer filled one byte at a time, byte-by-byte
// window copies).  It shares no code with src/inflate: the tests and the
// fuzz driver hold the fast decoder against it, result for result, byte for
// byte and flush for flush, on valid and damaged streams alike.
#ifndef SFX_INFLATE_REFERENCE_H
#define SFX_INFLATE_REFERENCE_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <vector>

namespace reference {

// Builds Huffman decoding tables as chained blocks and decodes a Deflate stream with them into a
// 32 KiB window, recording every flush. BuildTable counts the code lengths and checks them against
// the Kraft sum. It then fills a first-level table and any linked sub-tables. Each entry carries
// an op (16 literal, 15 end of block, a length or distance extra-bit count, 16 plus the
// sub-table's bits for a link, or INVALID), the bits to drop, and a value. Decoder::Run resets the
// bit state and calls Blocks, which passes each block to Stored, Fixed or Dynamic; the last two
// build tables through Build and decode with Codes. Bytes reach the Outcome only through Flush,
// when the window fills and once at the end; the fixed tables are built on first use and kept
// until FreeFixed or destruction.
struct Entry {
    uint8_t op;
    uint8_t bits;
    uint16_t value;
    Entry *sub;         // link target, or for a block's header the next block's table
};

// INVALID lies above every link op, so the decoder's loops over op above 16 test for it before
// following a link.
enum { INVALID = 99, MAXBITS = 16 };

// The handle points at entry 1 of its block; entry 0 is the chain header.
static inline void FreeTable(Entry *t)
{
    // Each block's header (entry 0) holds the next block's handle in sub, so the walk frees every
    // block of one BuildTable; a null handle does nothing.
    while (t) {
        Entry *block = t - 1;
        t = block->sub;
        free(block);
    }
}

// allocations: counts every block allocated; failAt (1-based) fails that one.
struct BuildStats {
    int allocations = 0;
    // 0 never matches, because allocations is already at least 1 when it is compared.
    int failAt = 0;
    std::vector<uint32_t> tableSizes;   // entries of each table, in allocation order
};

// Returns 0 for a complete code, or for all-zero lengths with a null table and width 0. Returns 1
// for an incomplete code, with its table built; 2 for an oversubscribed one, with nothing
// allocated and *table untouched; 3 when an allocation fails, after freeing what was built. *width
// comes in as the wanted first-level width and goes out as the one used. Symbols below simpleCount
// become literals; the rest take op and value from extraBits and bases at symbol minus
// simpleCount.
static inline int BuildTable(const uint8_t *lengths, uint32_t count, uint32_t simpleCount, const uint16_t *bases,
                             const uint16_t *extraBits, Entry **table, uint32_t *width, BuildStats *stats = 0)
{
    uint32_t cnt[MAXBITS + 1] = {0};
    uint32_t order[288] = {0};
    uint32_t offs[MAXBITS + 2] = {0};
    // A table starting before bit el is cut to end at el, so the first-level width never exceeds
    // the end-of-block code's length and Codes' Need(bl) asks for no more bits than that code
    // holds.
    uint32_t el = count > 256 ? lengths[256] : 16;
    for (uint32_t s = 0; s < count; s++)
        cnt[lengths[s]]++;
    if (cnt[0] == count) {
        *table = 0;
        *width = 0;
        return 0;
    }
    uint32_t k = 1;
    while (!cnt[k])
        k++;
    uint32_t g = MAXBITS;
    while (!cnt[g])
        g--;
    // The wanted width is clamped to the shortest and longest lengths: lengths 2,2,2,3,4,4 asked
    // at 9 start from 4.
    uint32_t l = *width;
    if (l < k)
        l = k;
    if (l > g)
        l = g;
    *width = l;
    // y is the count of codes still free at each length, starting at 2^k and doubling per length;
    // below zero the lengths are oversubscribed. For lengths {1,1,1}, y = 2 - 3 = -1, giving
    // result 2.
    long y = 1L << k;
    for (uint32_t L = k; L < g; L++) {
        y -= cnt[L];
        if (y < 0)
            return 2;
        y *= 2;
    }
    y -= cnt[g];
    if (y < 0)
        return 2;
    // Unused codes at length g are added as dummies: {1,2} leaves y = 1, so cnt[2] becomes 2, and
    // the extra slot decodes as INVALID because p has reached n.
    cnt[g] += (uint32_t)y;
    offs[1] = 0;
    for (uint32_t L = 1; L < g; L++)
        offs[L + 1] = offs[L] + cnt[L];
    // order lists the real symbols by length, and by symbol within a length; n, read after this
    // fill, counts only them.
    for (uint32_t s = 0; s < count; s++)
        if (lengths[s])
            order[offs[lengths[s]]++] = s;
    uint32_t n = offs[g];

    // stack holds each open level's table, lx its bits (lx[-1] is 0 before any table), and pat the
    // code pattern that opened it.
    Entry *stack[MAXBITS + 1];
    int wid[MAXBITS + 2];
    uint32_t pat[MAXBITS + 1];
    int *lx = wid + 1;          // lx[-1] = 0: no table yet
    lx[-1] = 0;
    pat[0] = 0;
    int h = -1;
    // i is the current code with its first bit in bit 0, w the bits consumed by the tables above
    // the current one, h the level, and p the next index into order.
    uint32_t w = 0, i = 0, p = 0;
    Entry *first = 0;
    Entry **chain = &first;     // where the next block's address goes
    Entry r = {0, 0, 0, 0};
    uint32_t z = 0;
    for (; k <= g; k++) {
        uint32_t a = cnt[k];
        while (a--) {
            // A code longer than the open tables reach opens a table at the next level, possibly
            // several in a row.
            while ((int)k > (int)w + lx[h]) {
                w += lx[h];
                h++;
                // cap is l bits, or fewer when the longest code needs less past w.
                uint32_t cap = g - w < l ? g - w : l;
                uint32_t j = k - w;
                // a is one less than the codes of length k still to place; when they cannot fill
                // 2^j entries, the table widens while each longer length's codes leave freed slots
                // f unfilled.
                if ((1u << j) > a + 1) {
                    uint32_t f = (1u << j) - (a + 1);
                    uint32_t L = k;
                    for (;;) {
                        // j grows before it meets cap, so a table already at cap still gains one
                        // bit: lengths 1,2,3,3 asked at width 1 give a 2-bit first table (a = 0, f
                        // = 1, j = 2).
                        j++;
                        if (j >= cap)
                            break;
                        L++;
                        f *= 2;
                        if (f <= cnt[L])
                            break;
                        f -= cnt[L];
                    }
                }
                if (w + j > el && w < el)
                    j = el - w;
                z = 1u << j;
                lx[h] = (int)j;
                if (stats) {
                    stats->allocations++;
                    stats->tableSizes.push_back(z);
                }
                // When this is the failAt-th block, q is null without calling malloc, which takes
                // the failure path.
                Entry *q = (stats && stats->allocations == stats->failAt) ? 0 : (Entry *)malloc((z + 1) * sizeof(Entry));
                if (!q) {
                    // With h 0 this was the first block and nothing is held; otherwise every block
                    // chained from first is freed.
                    if (h)
                        FreeTable(first);
                    return 3;
                }
                // junk, so nothing relies on cleared memory
                memset(q, 0x5A, (z + 1) * sizeof(Entry));
                *chain = q + 1;
                chain = &q->sub;
                q->sub = 0;
                stack[h] = q + 1;
                if (h) {
                    pat[h] = i;
                    r.op = (uint8_t)(16 + j);
                    r.bits = (uint8_t)lx[h - 1];
                    r.sub = q + 1;
                    // The link goes in the parent at the bits of i that the parent reads: with w
                    // 9, parent width 7 and grandparent width 2, idx is bits 2 to 8 of i.
                    uint32_t idx = (i & ((1u << w) - 1)) >> (w - lx[h - 1]);
                    stack[h - 1][idx] = r;
                }
            }
            // bits counts only the bits past this table's start; p at or beyond n marks a dummy
            // code.
            r.bits = (uint8_t)(k - w);
            r.sub = 0;
            if (p >= n) {
                r.op = INVALID;
            } else if (order[p] < simpleCount) {
                // Symbol 256 among the simple ones is the end of block (op 15); the others are
                // literals (op 16).
                r.op = order[p] == 256 ? 15 : 16;
                r.value = (uint16_t)order[p++];
            } else {
                r.op = (uint8_t)extraBits[order[p] - simpleCount];
                r.value = bases[order[p++] - simpleCount];
            }
            // The entry fills every slot whose low k - w bits match the code: a 1-bit code in a
            // 2-bit table lands at two indexes.
            for (uint32_t j = i >> w; j < z; j += 1u << (k - w))
                stack[h][j] = r;
            // Adds one to the code counted from its last bit: for k = 3, i runs 1, 5, 3, 7, the
            // codes 100, 101, 110, 111 read first bit first.
            uint32_t j = 1u << (k - 1);
            while (i & j) {
                i ^= j;
                j >>= 1;
            }
            i ^= j;
            // Closes the tables whose prefix the next code no longer shares.
            while ((i & ((1u << w) - 1)) != pat[h]) {
                h--;
                w -= lx[h];
            }
        }
    }
    *width = (uint32_t)lx[0];
    *table = first;
    // An incomplete code gives 1 unless its longest length is 1: lengths {1} leave one dummy code
    // yet return 0.
    return y != 0 && g != 1 ? 1 : 0;
}

// Indexed by length symbol minus 257; symbols 286 and 287 have extra 99 and so decode as INVALID,
// and 285 is 258 with no extra bits.
static const uint16_t LBASE[31] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
                                   35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258, 0, 0};
static const uint16_t LEXTRA[31] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2,
                                    3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0, 99, 99};
// Indexed by distance symbol; symbols 30 and 31 get 99 and decode as INVALID.
static const uint16_t DBASE[32] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193,
                                   257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577, 0, 0};
static const uint16_t DEXTRA[32] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6,
                                    7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13, 99, 99};
// The order in which Deflate sends the code-length code's lengths.
static const uint8_t ORDER[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// One decoder run's observable behaviour.
struct Outcome {
    // -1 until Run stores the decoder's result.
    int result = -1;
    std::vector<uint8_t> output;        // every byte handed to the flush, in order
    std::vector<uint32_t> flushes;      // the count of each flush
    bool operator==(const Outcome &o) const { return result == o.result && output == o.output && flushes == o.flushes; }
};

// The flush hook for the decoder under test: records what a real worker
// would write, and answers failResult at flush number failAt (1-based).
struct Sink {
    Outcome *out;
    int failAt;
    int failResult;
};

inline int SinkFlush(void *context, const uint8_t *data, uint32_t count)
{
    Sink *sink = (Sink *)context;
    // The count is recorded even for the failing flush, whose bytes are not appended; a failAt of
    // 0 never matches.
    sink->out->flushes.push_back(count);
    if ((int)sink->out->flushes.size() == sink->failAt)
        return sink->failResult;
    sink->out->output.insert(sink->out->output.end(), data, data + count);
    return 0;
}

// What the flush answers: flush number failAtFlush (1-based) returns failResult.
struct Decoder {
    const uint8_t *in, *end;
    // First bit in bit 0; each new byte enters above bitCount.
    uint32_t bitBuffer = 0, bitCount = 0;
    // A 32 KiB ring that Flush always sends from its start.
    uint8_t *window;
    uint32_t windowPos = 0;
    // Kept across blocks and runs once built.
    Entry *fixedLit = 0, *fixedDist = 0;
    uint32_t fixedLitBits = 0, fixedDistBits = 0;
    int failAtFlush = 0, failResult = 0;
    int allocFailAt = 0;                // fail the Nth table allocation of the run (1-based)
    // Counts every block allocated through Build over the decoder's life; Run does not reset it.
    int allocations = 0;
    Outcome *out = 0;

    ~Decoder() { FreeFixed(); }
    void FreeFixed()
    {
        // fixedDist is set whenever fixedLit is, so fixedLit alone tells whether both are held.
        if (fixedLit) {
            FreeTable(fixedDist);
            FreeTable(fixedLit);
            fixedLit = fixedDist = 0;
        }
    }

    int Build(const uint8_t *lens, uint32_t n, uint32_t s, const uint16_t *b, const uint16_t *e, Entry **t, uint32_t *w)
    {
        BuildStats st;
        // allocFailAt 5 after 3 allocations makes this build fail its second block; once past that
        // point, failAt 0 fails none.
        st.failAt = allocFailAt > allocations ? allocFailAt - allocations : 0;
        int r = BuildTable(lens, n, s, b, e, t, w, &st);
        allocations += st.allocations;
        return r;
    }

    // 0, or 4 when the data ends first.
    int Need(uint32_t n)
    {
        // Whole bytes only, so bitCount ends below n + 8, within the 32-bit buffer.
        while (bitCount < n) {
            // Bits already gathered stay, so 4 reports a stream cut inside a code or field.
            if (in == end)
                return 4;
            bitBuffer |= (uint32_t)*in++ << bitCount;
            bitCount += 8;
        }
        return 0;
    }
    // The low n bits, without dropping them.
    uint32_t Take(uint32_t n) { return bitBuffer & ((1u << n) - 1); }
    void Drop(uint32_t n)
    {
        bitBuffer >>= n;
        bitCount -= n;
    }

    int Flush(uint32_t count)
    {
        out->flushes.push_back(count);
        if ((int)out->flushes.size() == failAtFlush)
            return failResult;
        out->output.insert(out->output.end(), window, window + count);
        return 0;
    }
    int Put(uint8_t byte)
    {
        window[windowPos++] = byte;
        // The window is flushed only when all 32 KiB are filled and then reused from the start; a
        // failing flush's answer stops decoding.
        if (windowPos == 0x8000) {
            int r = Flush(0x8000);
            if (r)
                return r;
            windowPos = 0;
        }
        return 0;
    }

#define REF_NEED(n)                 \
    do {                            \
        int need_ = Need(n);        \
        if (need_)                  \
            return need_;           \
    } while (0)

    int Codes(Entry *tl, Entry *td, uint32_t bl, uint32_t bd)
    {
        for (;;) {
            // A full bl bits are required before the lookup, even for a shorter code, so a stream
            // ending within them returns 4.
            REF_NEED(bl);
            Entry t = tl[Take(bl)];
            // Each link level drops the parent table's width (t.bits) and indexes the sub-table by
            // the next op - 16 bits.
            while (t.op > 16) {
                if (t.op == INVALID)
                    return 1;
                Drop(t.bits);
                uint32_t e = t.op - 16;
                REF_NEED(e);
                t = t.sub[Take(e)];
            }
            Drop(t.bits);
            if (t.op == 16) {
                int r = Put((uint8_t)t.value);
                if (r)
                    return r;
                continue;
            }
            if (t.op == 15)
                return 0;
            // Any other op is a length's extra-bit count, with its base in value: symbol 266 (base
            // 13, 1 extra bit) with extra bit 1 gives length 14.
            REF_NEED(t.op);
            uint32_t len = t.value + Take(t.op);
            Drop(t.op);
            REF_NEED(bd);
            t = td[Take(bd)];
            while (t.op > 16) {
                if (t.op == INVALID)
                    return 1;
                Drop(t.bits);
                uint32_t e = t.op - 16;
                REF_NEED(e);
                t = t.sub[Take(e)];
            }
            Drop(t.bits);
            REF_NEED(t.op);
            uint32_t dist = t.value + Take(t.op);
            Drop(t.op);
            // Unsigned wrap plus the mask at the loop top finds the source in the ring: windowPos
            // 10 with dist 20 gives src 0x7FF6.
            uint32_t src = windowPos - dist;
            do {
                src &= 0x7FFF;
                // chunk stops where src or windowPos reaches the window end, so neither index
                // passes 0x8000.
                uint32_t chunk = 0x8000 - (src > windowPos ? src : windowPos);
                if (chunk > len)
                    chunk = len;
                len -= chunk;
                // When src trails by at least chunk the ranges don't overlap; when src is ahead,
                // the difference wraps large and memmove copies the older bytes.
                if (windowPos - src >= chunk) {
                    memmove(window + windowPos, window + src, chunk);
                    windowPos += chunk;
                    src += chunk;
                } else {
                    // A distance below chunk copies byte by byte so that copied bytes feed later
                    // ones: dist 1 with len 5 repeats one byte five times.
                    do
                        window[windowPos++] = window[src++];
                    while (--chunk);
                }
                // A copy can end exactly at the window end, which flushes just as Put does.
                if (windowPos == 0x8000) {
                    int r = Flush(0x8000);
                    if (r)
                        return r;
                    windowPos = 0;
                }
            } while (len);
        }
    }

    int Stored()
    {
        // Bytes load whole, so bitCount % 8 are the unread bits of the header's last byte;
        // dropping them aligns to LEN.
        Drop(bitCount % 8);
        REF_NEED(16);
        uint32_t len = Take(16);
        Drop(16);
        REF_NEED(16);
        // NLEN must be LEN's one's complement: LEN 0x0005 needs NLEN 0xFFFA.
        if (len != (~bitBuffer & 0xFFFF))
            return 1;
        Drop(16);
        while (len--) {
            REF_NEED(8);
            int r = Put((uint8_t)Take(8));
            if (r)
                return r;
            Drop(8);
        }
        return 0;
    }

    int Fixed()
    {
        if (!fixedLit) {
            uint8_t lens[288];
            for (int s = 0; s < 288; s++)
                lens[s] = s < 144 ? 8 : s < 256 ? 9 : s < 280 ? 7 : 8;
            fixedLitBits = 7;
            // Width 7 equals the shortest fixed length, which is also the end-of-block code's
            // length.
            int r = Build(lens, 288, 257, LBASE, LEXTRA, &fixedLit, &fixedLitBits);
            if (r) {
                fixedLit = 0;
                return r;
            }
            for (int s = 0; s < 30; s++)
                lens[s] = 5;
            fixedDistBits = 5;
            // The 30 five-bit distance codes leave 2 of 32 patterns unused, so Build returns 1,
            // which is accepted; only 2 or 3 fail.
            r = Build(lens, 30, 0, DBASE, DEXTRA, &fixedDist, &fixedDistBits);
            if (r >= 2) {
                FreeTable(fixedLit);
                fixedLit = 0;
                return r;
            }
        }
        return Codes(fixedLit, fixedDist, fixedLitBits, fixedDistBits);
    }

    int Dynamic()
    {
        uint8_t lens[320];
        REF_NEED(5);
        // HLIT, HDIST and HCLEN give 257-288 literal/length lengths, 1-32 distance lengths and
        // 4-19 code-length lengths.
        uint32_t nl = 257 + Take(5);
        Drop(5);
        REF_NEED(5);
        uint32_t nd = 1 + Take(5);
        Drop(5);
        REF_NEED(4);
        uint32_t nb = 4 + Take(4);
        Drop(4);
        // Code-length lengths arrive in ORDER's sequence; those past nb are zero.
        for (uint32_t j = 0; j < 19; j++) {
            if (j < nb) {
                REF_NEED(3);
                lens[ORDER[j]] = (uint8_t)Take(3);
                Drop(3);
            } else {
                lens[ORDER[j]] = 0;
            }
        }
        Entry *tl = 0, *td = 0;
        uint32_t bl = 7;
        // All 19 symbols are simple, so each value is the symbol itself; bl 0 means every length
        // was zero, which is refused as 1.
        int r = Build(lens, 19, 19, 0, 0, &tl, &bl);
        if (bl == 0)
            r = 1;
        // An incomplete code-length code is refused and its table freed; on 2 or 3 nothing is
        // held.
        if (r) {
            if (r == 1)
                FreeTable(tl);
            return r;
        }
        uint32_t n = nl + nd, i = 0, prev = 0;
        while (i < n) {
            if ((r = Need(bl)) != 0)
                break;
            Entry t = tl[Take(bl)];
            Drop(t.bits);
            uint32_t sym = t.value;
            if (sym < 16) {
                lens[i++] = (uint8_t)sym;
                prev = sym;
                continue;
            }
            // 16 repeats the previous length 3-6 times, 17 writes 3-10 zeros, and 18 writes 11-138
            // zeros: 18 with extra bits 127 gives 138.
            uint32_t nbits = sym == 16 ? 2 : sym == 17 ? 3 : 7;
            if ((r = Need(nbits)) != 0)
                break;
            uint32_t rep = (sym == 18 ? 11 : 3) + Take(nbits);
            Drop(nbits);
            // The lengths run across the literal and distance parts, and a repeat past their total
            // is refused.
            if (i + rep > n) {
                r = 1;
                break;
            }
            if (sym != 16)
                prev = 0;
            while (rep--)
                lens[i++] = (uint8_t)prev;
        }
        // Freed on every path out of the loop, including a Need failure (4) and a bad repeat (1).
        FreeTable(tl);
        if (r)
            return r;
        bl = 9;
        // lens[0..nl-1] form the literal/length code, asked at width 9; lens from nl on form the
        // distance code.
        r = Build(lens, nl, 257, LBASE, LEXTRA, &tl, &bl);
        if (bl == 0)
            r = 1;
        if (r) {
            if (r == 1)
                FreeTable(tl);
            return r;
        }
        uint32_t bd = 6;
        r = Build(lens + nl, nd, 0, DBASE, DEXTRA, &td, &bd);
        // No distance codes are refused only when nl exceeds 257; with nl 257 no length symbol
        // exists, so Codes never reads the null td.
        if (bd == 0 && nl > 257) {
            FreeTable(tl);
            return 1;
        }
        // An incomplete distance code (1) is kept.
        if (r >= 2) {
            FreeTable(tl);
            return r;
        }
        r = Codes(tl, td, bl, bd);
        FreeTable(tl);
        FreeTable(td);
        return r;
    }

    int Run(const uint8_t *data, size_t length, Outcome *o)
    {
        out = o;
        in = data;
        end = data + length;
        // Only the position and the bit state are reset; the window, the cached fixed tables and
        // the allocation count carry over.
        windowPos = bitCount = bitBuffer = 0;
        return o->result = Blocks();
    }

    int Blocks()
    {
        uint32_t last;
        do {
            REF_NEED(1);
            last = Take(1);
            Drop(1);
            REF_NEED(2);
            uint32_t type = Take(2);
            Drop(2);
            // Block type 3 gives 2.
            int r = type == 0 ? Stored() : type == 1 ? Fixed() : type == 2 ? Dynamic() : 2;
            if (r)
                return r;
        } while (!last);
        // After the last block, the partial window goes out as a flush of 0 when it is empty; its
        // answer becomes the run's result.
        return Flush(windowPos);
    }
#undef REF_NEED
};

}  // namespace reference

#endif
