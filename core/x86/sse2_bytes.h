// The byte primitives of x86/conversions.h in 128-bit SSE2 registers, which
// every later set builds on. Internal to each file that includes it, so that
// a copy built with one set's flags never stands in for another's.
#pragma once

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

namespace harnox::x86 {
namespace {

struct Sse2Primitives {
    using Reg = __m128i;
    static constexpr std::ptrdiff_t kBytes = 16;
    static Reg Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
    static void Store(std::uint8_t* p, Reg r) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), r); }
    static Reg And(Reg a, Reg b) { return _mm_and_si128(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm_or_si128(a, b); }
    static void Interleave(Reg a, Reg b, Reg* lo, Reg* hi) {
        *lo = _mm_unpacklo_epi8(a, b);
        *hi = _mm_unpackhi_epi8(a, b);
    }
    static void Deinterleave(Reg w0, Reg w1, Reg* even, Reg* odd) {
        const Reg low = _mm_set1_epi16(0xFF);
        *even = _mm_packus_epi16(_mm_and_si128(w0, low), _mm_and_si128(w1, low));
        *odd = _mm_packus_epi16(_mm_srli_epi16(w0, 8), _mm_srli_epi16(w1, 8));
    }
};

}  // namespace
}  // namespace harnox::x86
