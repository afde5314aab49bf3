// The conversions in 512-bit AVX-512 registers. Built with -mavx512f
// -mavx512bw; reached only through the dispatcher after the CPU has been
// checked for both. Unpacking and packing work within 128-bit quarters, so
// each is followed by a move of 64-bit parts that puts the bytes in order.
// Selected bytes go out through a byte-masked store, which leaves the others
// alone without reading them.
#include <immintrin.h>

#include "core/x86/conversions.h"

namespace harnox::x86 {

struct Avx512Bytes {
    using Reg = __m512i;
    static constexpr std::ptrdiff_t kBytes = 64;
    static Reg Load(const std::uint8_t* p) { return _mm512_loadu_si512(p); }
    static void Store(std::uint8_t* p, Reg r) { _mm512_storeu_si512(p, r); }
    static Reg And(Reg a, Reg b) { return _mm512_and_si512(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm512_or_si512(a, b); }
    static void Interleave(Reg a, Reg b, Reg* lo, Reg* hi) {
        const Reg low = _mm512_unpacklo_epi8(a, b), high = _mm512_unpackhi_epi8(a, b);
        *lo = _mm512_permutex2var_epi64(low, _mm512_setr_epi64(0, 1, 8, 9, 2, 3, 10, 11), high);
        *hi = _mm512_permutex2var_epi64(low, _mm512_setr_epi64(4, 5, 12, 13, 6, 7, 14, 15), high);
    }
    static void Deinterleave(Reg w0, Reg w1, Reg* even, Reg* odd) {
        const Reg low = _mm512_set1_epi16(0xFF);
        const Reg order = _mm512_setr_epi64(0, 2, 4, 6, 1, 3, 5, 7);
        const Reg evens = _mm512_packus_epi16(_mm512_and_si512(w0, low), _mm512_and_si512(w1, low));
        const Reg odds = _mm512_packus_epi16(_mm512_srli_epi16(w0, 8), _mm512_srli_epi16(w1, 8));
        *even = _mm512_permutexvar_epi64(order, evens);
        *odd = _mm512_permutexvar_epi64(order, odds);
    }
    static void StoreSelected(std::uint8_t* p, Reg r, Reg mask) {
        _mm512_mask_storeu_epi8(p, _mm512_movepi8_mask(mask), r);
    }
};

template PackYuy2Function PackYuy2<Avx512Bytes>;
template UnpackYuy2Function UnpackYuy2<Avx512Bytes>;
template SwapRedBlueFunction SwapRedBlue<Avx512Bytes>;
template CopyChannelFunction CopyChannel<Avx512Bytes>;

}  // namespace harnox::x86
