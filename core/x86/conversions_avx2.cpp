// The conversions in 256-bit AVX2 registers. Built with -mavx2; reached only
// through the dispatcher after the CPU has been checked. Unpacking and
// packing work within 128-bit halves, so each is followed by the move of
// halves that puts the bytes in order.
#include <immintrin.h>

#include "core/x86/conversions.h"

namespace harnox::x86 {

struct Avx2Bytes {
    using Reg = __m256i;
    static constexpr std::ptrdiff_t kBytes = 32;
    static Reg Load(const std::uint8_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static void Store(std::uint8_t* p, Reg r) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), r);
    }
    static Reg And(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm256_or_si256(a, b); }
    static void Interleave(Reg a, Reg b, Reg* lo, Reg* hi) {
        const Reg low = _mm256_unpacklo_epi8(a, b), high = _mm256_unpackhi_epi8(a, b);
        *lo = _mm256_permute2x128_si256(low, high, 0x20);
        *hi = _mm256_permute2x128_si256(low, high, 0x31);
    }
    static void Deinterleave(Reg w0, Reg w1, Reg* even, Reg* odd) {
        const Reg low = _mm256_set1_epi16(0xFF);
        const Reg evens = _mm256_packus_epi16(_mm256_and_si256(w0, low), _mm256_and_si256(w1, low));
        const Reg odds = _mm256_packus_epi16(_mm256_srli_epi16(w0, 8), _mm256_srli_epi16(w1, 8));
        *even = _mm256_permute4x64_epi64(evens, 0xD8);
        *odd = _mm256_permute4x64_epi64(odds, 0xD8);
    }
    // The other bytes are read and written back unchanged.
    static void StoreSelected(std::uint8_t* p, Reg r, Reg mask) {
        Store(p, _mm256_blendv_epi8(Load(p), r, mask));
    }
};

template PackYuy2Function PackYuy2<Avx2Bytes>;
template UnpackYuy2Function UnpackYuy2<Avx2Bytes>;
template SwapRedBlueFunction SwapRedBlue<Avx2Bytes>;
template CopyChannelFunction CopyChannel<Avx2Bytes>;

}  // namespace harnox::x86
