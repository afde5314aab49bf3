// The conversions in 128-bit SSE2 registers, which every x86-64 CPU has.
#include <emmintrin.h>

#include "core/x86/conversions.h"

namespace harnox::x86 {

struct Sse2Bytes {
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
    // 48 bytes in three registers, bytes 0 .. 23 interleaved with 24 .. 47:
    // the byte at place p moves to 2p mod 47 (47 stays). Four rounds take
    // place 3j + k to 16k + j, one pixel's bytes to the three registers.
    static void InterleaveHalves(Reg* w0, Reg* w1, Reg* w2) {
        const Reg a = *w0, b = *w1, c = *w2;
        *w0 = _mm_unpacklo_epi8(a, _mm_srli_si128(b, 8));
        *w1 = _mm_unpackhi_epi8(a, _mm_slli_si128(c, 8));
        *w2 = _mm_unpacklo_epi8(b, _mm_srli_si128(c, 8));
    }
    // The inverse: the even bytes of the 48, then the odd ones.
    static void DeinterleaveHalves(Reg* w0, Reg* w1, Reg* w2) {
        const Reg low = _mm_set1_epi16(0xFF);
        const Reg a = *w0, b = *w1, c = *w2;
        const Reg odd = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
        const Reg ends = _mm_packus_epi16(_mm_and_si128(c, low), _mm_srli_epi16(c, 8));
        *w0 = _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
        *w1 = _mm_unpacklo_epi64(ends, odd);
        *w2 = _mm_unpackhi_epi64(odd, ends);
    }
    static void Deinterleave3(Reg w0, Reg w1, Reg w2, Reg* a, Reg* b, Reg* c) {
        for (int round = 0; round < 4; ++round) InterleaveHalves(&w0, &w1, &w2);
        *a = w0;
        *b = w1;
        *c = w2;
    }
    static void Interleave3(Reg a, Reg b, Reg c, Reg* w0, Reg* w1, Reg* w2) {
        for (int round = 0; round < 4; ++round) DeinterleaveHalves(&a, &b, &c);
        *w0 = a;
        *w1 = b;
        *w2 = c;
    }
    // The other bytes are read and written back unchanged.
    static void StoreSelected(std::uint8_t* p, Reg r, Reg mask) {
        Store(p, _mm_or_si128(_mm_andnot_si128(mask, Load(p)), _mm_and_si128(mask, r)));
    }
};

template PackYuy2Function PackYuy2<Sse2Bytes>;
template UnpackYuy2Function UnpackYuy2<Sse2Bytes>;
template SwapRedBlueFunction SwapRedBlue<Sse2Bytes>;
template CopyChannelFunction CopyChannel<Sse2Bytes>;
template SplitRgbFunction SplitRgb<Sse2Bytes>;
template MergeRgbFunction MergeRgb<Sse2Bytes>;

}  // namespace harnox::x86
