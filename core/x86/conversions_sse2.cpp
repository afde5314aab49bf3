// The conversions in 128-bit SSE2 registers, which every x86-64 CPU has; three
// bytes per pixel come apart and together by rounds of unpacks.
#include <emmintrin.h>

#include "core/x86/conversions.h"
#include "core/x86/sse2_bytes.h"

namespace harnox::x86 {

struct Sse2Bytes : Sse2Primitives {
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
};

template PackYuy2Function PackYuy2<Sse2Bytes>;
template UnpackYuy2Function UnpackYuy2<Sse2Bytes>;
template SwapRedBlueFunction SwapRedBlue<Sse2Bytes>;
template SplitRgbFunction SplitRgb<Sse2Bytes>;
template MergeRgbFunction MergeRgb<Sse2Bytes>;

}  // namespace harnox::x86
