// CRC-32 by carry-less multiplication: four 128-bit lanes are folded forward
// 64 bytes at a time with PCLMULQDQ, then into one, then reduced to 32 bits
// with Barrett's method (the scheme of Intel's "Fast CRC Computation for
// Generic Polynomials Using PCLMULQDQ Instruction", for the reflected
// polynomial).  About 0.2 instructions per byte against 3 for the tables.
//
// The stub runs on processors from the 386 up and on Windows 95, so this path
// is taken only when CPUID is there at all (on a 32-bit processor, when the
// EFLAGS ID bit can be toggled: __get_cpuid checks that), reports PCLMULQDQ
// and SSE2, and the system says it saves the XMM registers.  Only the
// functions here are compiled for those instructions; the rest of the stub
// stays plain i686.
#include "crc/crc_internal.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#include <emmintrin.h>
#include <wmmintrin.h>

#include "port/port.h"

enum {
    CPUID_ECX_PCLMULQDQ = 1u << 1,
    CPUID_EDX_SSE2 = 1u << 26
};

int CrcCarrylessUsable(void)
{
    unsigned a, b, c, d;
    if (!__get_cpuid(1, &a, &b, &c, &d))
        return 0;
    if (!(c & CPUID_ECX_PCLMULQDQ) || !(d & CPUID_EDX_SSE2))
        return 0;
    return PortSavesSseRegisters();
}

// The 32-bit stack may be aligned to 4 bytes only; the vectors spilled
// there need 16.
#if defined(__i386__)
#define CLMUL_FUNCTION __attribute__((target("pclmul,sse2"), force_align_arg_pointer))
#else
#define CLMUL_FUNCTION __attribute__((target("pclmul,sse2")))
#endif

#define CLMUL_LO(a, k) _mm_clmulepi64_si128((a), (k), 0x00)
#define CLMUL_HI(a, k) _mm_clmulepi64_si128((a), (k), 0x11)

// x = x * (x^(n+64), x^n) folded onto the next 16 bytes.
CLMUL_FUNCTION static inline __m128i Fold(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(CLMUL_LO(x, k), CLMUL_HI(x, k)), next);
}

CLMUL_FUNCTION static inline __attribute__((always_inline)) uint32_t CarrylessFold(uint32_t reg, const uint8_t *data,
                                                                                  size_t count)
{
    // The constants: x^(32*k) mod P, bit-reflected and shifted left by one,
    // for a fold over 512 bits, over 128 bits, from 64 to 32 bits; then P
    // and its Barrett quotient.
    const __m128i k1k2 = _mm_set_epi64x(0x01C6E41596ll, 0x0154442BD4ll);
    const __m128i k3k4 = _mm_set_epi64x(0x00CCAA009Ell, 0x01751997D0ll);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163CD6124ll);
    const __m128i poly = _mm_set_epi64x(0x01F7011641ll, 0x01DB710641ll);
    const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);

    const __m128i *p = (const __m128i *)data;
    __m128i x1 = _mm_xor_si128(_mm_loadu_si128(p), _mm_cvtsi32_si128((int)reg));
    __m128i x2 = _mm_loadu_si128(p + 1);
    __m128i x3 = _mm_loadu_si128(p + 2);
    __m128i x4 = _mm_loadu_si128(p + 3);
    p += 4;
    // Rounds counted down, so that a round counts nothing else.
    for (size_t rounds = count / 64 - 1; rounds; rounds--) {
        x1 = Fold(x1, k1k2, _mm_loadu_si128(p));
        x2 = Fold(x2, k1k2, _mm_loadu_si128(p + 1));
        x3 = Fold(x3, k1k2, _mm_loadu_si128(p + 2));
        x4 = Fold(x4, k1k2, _mm_loadu_si128(p + 3));
        p += 4;
    }
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    for (size_t left = count / 16 % 4; left; left--)
        x1 = Fold(x1, k3k4, _mm_loadu_si128(p++));

    // 128 bits to 64, then to 32 with Barrett's reduction.
    __m128i x = _mm_xor_si128(_mm_clmulepi64_si128(x1, k3k4, 0x10), _mm_srli_si128(x1, 8));
    x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), k5, 0x00), _mm_srli_si128(x, 4));
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x, low32), poly, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
    x = _mm_xor_si128(x, t);
    return (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(x, 4));
}

CLMUL_FUNCTION uint32_t CrcCarryless(uint32_t reg, const uint8_t *data, size_t count)
{
    return CarrylessFold(reg, data, count);
}

#if defined(__x86_64__)
// The same built for AVX, whose three-operand forms spare the register
// copies before each multiplication and take the data straight from memory:
// a third fewer instructions.  Only on x86-64, which the 32-bit stub's size
// need not carry.  AVX needs the system to save the YMM registers, which it
// says in XCR0 once it has set OSXSAVE.
enum {
    CPUID_ECX_OSXSAVE = 1u << 27,
    CPUID_ECX_AVX = 1u << 28,
    XCR0_SSE_AVX = 6
};

int CrcCarrylessAvxUsable(void)
{
    unsigned a, b, c, d;
    if (!CrcCarrylessUsable() || !__get_cpuid(1, &a, &b, &c, &d))
        return 0;
    if (!(c & CPUID_ECX_OSXSAVE) || !(c & CPUID_ECX_AVX))
        return 0;
    unsigned lo, hi;
    __asm__("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    return (lo & XCR0_SSE_AVX) == XCR0_SSE_AVX;
}

__attribute__((target("pclmul,avx"))) uint32_t CrcCarrylessAvx(uint32_t reg, const uint8_t *data, size_t count)
{
    return CarrylessFold(reg, data, count);
}
#endif

#else

int CrcCarrylessUsable(void)
{
    return 0;
}

uint32_t CrcCarryless(uint32_t reg, const uint8_t *, size_t)
{
    return reg;
}

#endif
