// The line pass in 256-bit AVX2 lanes. Built with -mavx2; reached only
// through the dispatcher after the CPU has been checked.
#include <immintrin.h>

#include "core/x86/kernel.h"

namespace harnox::x86 {
namespace {

// 16 lanes of 16 bits.
struct Avx2Ops16 {
    using Reg = __m256i;
    using Mask = __m256i;
    // Each lane holds one unsigned 16-bit sum; the integer operations below wrap modulo 65536
    // except SubSat and the saturating packs.
    static Reg Zero() { return _mm256_setzero_si256(); }
    // Only the low 16 bits of x reach each lane, so a value of 65536 broadcasts as 0.
    static Reg Broadcast(std::int32_t x) { return _mm256_set1_epi16(static_cast<short>(x)); }
    static Reg Load(const std::uint16_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static void Store(std::uint16_t* p, Reg x) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x);
    }
    static Reg Add(Reg a, Reg b) { return _mm256_add_epi16(a, b); }
    static Reg Sub(Reg a, Reg b) { return _mm256_sub_epi16(a, b); }
    // Unsigned subtraction clamped at zero: 3 - 5 gives 0, not 65534.
    static Reg SubSat(Reg a, Reg b) { return _mm256_subs_epu16(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm256_or_si256(a, b); }
    static Reg MulLo(Reg a, Reg b) { return _mm256_mullo_epi16(a, b); }
    // The high half of the unsigned 32-bit product, shifted right by the count held in the low 64
    // bits of s, so a multiplier and a shift together stand in for a division.
    static Reg MulHiShift(Reg x, Reg m, __m128i s) {
        return _mm256_srl_epi16(_mm256_mulhi_epu16(x, m), s);
    }
    // For unsigned lanes, a <= b exactly when the clamped a - b is zero: a=3, b=5 gives 0 and all
    // ones in the mask; a=5, b=3 gives 2 and zero.
    static Mask LessEq(Reg a, Reg b) {
        return _mm256_cmpeq_epi16(_mm256_subs_epu16(a, b), _mm256_setzero_si256());
    }
    // blendv takes each byte from its second operand where the mask byte's top bit is set, so the
    // operands are swapped to pick a where the mask holds and b elsewhere.
    static Reg Select(Mask m, Reg a, Reg b) { return _mm256_blendv_epi8(b, a, m); }
    static Reg EvenSamples(Reg w) { return _mm256_and_si256(w, _mm256_set1_epi16(0xFF)); }
    static Reg OddSamples(Reg w) { return _mm256_srli_epi16(w, 8); }
    static Reg JoinSamples(Reg low, Reg high) { return _mm256_or_si256(low, _mm256_slli_epi16(high, 8)); }
    // maddubs multiplies each unsigned byte by a signed 1 and adds neighbouring pairs, so each
    // 16-bit lane gets the sum of its two bytes: 200 and 100 give 300.
    static Reg PairSums(Reg w) { return _mm256_maddubs_epi16(w, _mm256_set1_epi8(1)); }
};

// 8 lanes of 32 bits. LessEq keeps the greater-than mask and Select reads it
// the other way round: the instruction set compares only for greater.
struct Avx2Ops32 {
    using Reg = __m256i;
    struct Mask {
        __m256i greater;
    };
    static Reg Zero() { return _mm256_setzero_si256(); }
    static Reg Broadcast(std::int32_t x) { return _mm256_set1_epi32(x); }
    static Reg Load(const std::uint32_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static void Store(std::uint32_t* p, Reg x) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), x);
    }
    static Reg Add(Reg a, Reg b) { return _mm256_add_epi32(a, b); }
    static Reg Sub(Reg a, Reg b) { return _mm256_sub_epi32(a, b); }
    static Reg Abs(Reg a) { return _mm256_abs_epi32(a); }
    static Reg MulLo(Reg a, Reg b) { return _mm256_mullo_epi32(a, b); }
    // The odd lanes' products land in place; the even ones' move down.
    static Reg MulHi(Reg a, Reg b) {
        const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(a, b), 32);
        const __m256i odd = _mm256_mul_epu32(_mm256_srli_epi64(a, 32), _mm256_srli_epi64(b, 32));
        // Mask 0xAA takes lanes 1, 3, 5 and 7 from odd and the rest from even.
        return _mm256_blend_epi32(even, odd, 0xAA);
    }
    static Reg DivideByReciprocal(Reg x, Reg r) {
        // r holds the bit patterns of float reciprocals; the float product is truncated toward
        // zero, not rounded.
        return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(x), _mm256_castsi256_ps(r)));
    }
    static Mask LessEq(Reg a, Reg b) { return {_mm256_cmpgt_epi32(a, b)}; }
    static Reg Select(Mask m, Reg a, Reg b) { return _mm256_blendv_epi8(a, b, m.greater); }
    // Blend mask 0xAA zeroes the upper 16 bits of every 32-bit lane; the 8-bit immediate applies
    // to each 128-bit half alike.
    static Reg EvenSamples(Reg w) { return _mm256_blend_epi16(w, _mm256_setzero_si256(), 0xAA); }
    static Reg OddSamples(Reg w) { return _mm256_srli_epi32(w, 16); }
    static Reg JoinSamples(Reg even, Reg odd) { return _mm256_or_si256(even, _mm256_slli_epi32(odd, 16)); }
    static Reg PairSums(Reg w) { return _mm256_add_epi32(EvenSamples(w), OddSamples(w)); }
};

// 16 sums of up to 16 bits in one register.
struct Avx2Lanes16 : Bytes16, Accumulators<Avx2Ops16, std::uint16_t, 1> {
    static constexpr std::int32_t kMaxDirectSpan = 11;
    static V Widen(__m128i b) { return _mm256_cvtepu8_epi16(b); }
    static __m128i Narrow(V v) {
        // packus clamps each signed word to 0..255; packing the low half before the high one keeps
        // the 16 bytes in lane order.
        return _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    }
    // Three shift-and-add steps give an inclusive prefix sum inside each 128-bit half, since byte
    // shifts stay within a half: sixteen ones become 1..8 and 1..8.
    static V Prefix(V x) {
        x = _mm256_add_epi16(x, _mm256_slli_si256(x, 2));
        x = _mm256_add_epi16(x, _mm256_slli_si256(x, 4));
        x = _mm256_add_epi16(x, _mm256_slli_si256(x, 8));
        // Carry the low half's total into the high half.
        const __m256i lastOfLane = _mm256_set1_epi16(0x0F0E);
        // The permute puts the low half in the high half and zeroes the low half; the shuffle
        // broadcasts word 7 of each half, adding the low half's total (8 in the example) to the
        // high half, which then reads 9..16.
        return _mm256_add_epi16(
            x, _mm256_shuffle_epi8(_mm256_permute2x128_si256(x, x, 0x08), lastOfLane));
    }
    static V Last(V x) {
        // Copies the top 64 bits everywhere, then broadcasts word 7 of each half, so every lane
        // holds word 15, the running total after a Prefix.
        return _mm256_shuffle_epi8(_mm256_permute4x64_epi64(x, 0xFF), _mm256_set1_epi16(0x0F0E));
    }
    static __m128i LowHalf(V v) { return _mm256_castsi256_si128(v); }
    static __m128i HighHalf(V v) { return _mm256_extracti128_si256(v, 1); }
};

// 16 sums of up to 32 bits in two registers.
struct Avx2Sums32 : Accumulators<Avx2Ops32, std::uint32_t, 2> {
    // Same scheme as the 16-bit Prefix with dword steps: shuffle 0xFF broadcasts dword 3 of each
    // half, carrying the low half's total upward.
    static __m256i PrefixOf8(__m256i x) {
        x = _mm256_add_epi32(x, _mm256_slli_si256(x, 4));
        x = _mm256_add_epi32(x, _mm256_slli_si256(x, 8));
        return _mm256_add_epi32(
            x, _mm256_shuffle_epi32(_mm256_permute2x128_si256(x, x, 0x08), 0xFF));
    }
    static __m256i LastOf8(__m256i x) {
        return _mm256_permutevar8x32_epi32(x, _mm256_set1_epi32(7));
    }
    static V Prefix(V x) {
        const __m256i low = PrefixOf8(x.part[0]);
        // part[1] continues the count from part[0]'s total, so the 16 sums run on across both
        // registers.
        return {{low, _mm256_add_epi32(PrefixOf8(x.part[1]), LastOf8(low))}};
    }
    static V Last(V x) {
        const __m256i last = LastOf8(x.part[1]);
        return {{last, last}};
    }
};

// For spans past 257.
struct Avx2Lanes32 : Bytes16, Avx2Sums32 {
    static V Widen(__m128i b) {
        // part[0] takes bytes 0..7 zero-extended, part[1] bytes 8..15.
        return {{_mm256_cvtepu8_epi32(b), _mm256_cvtepu8_epi32(_mm_srli_si128(b, 8))}};
    }
    static __m128i Narrow(V v) {
        const __m256i words =
            _mm256_permute4x64_epi64(_mm256_packus_epi32(v.part[0], v.part[1]), 0xD8);
        return _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
    }
};

// 16 wide samples in one register.
struct Avx2WideSamples {
    using Sample = std::uint16_t;
    static constexpr std::int32_t kGroup = 16;
    using Bytes = __m256i;
    static Bytes LoadBytes(const std::uint16_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static void StoreBytes(std::uint16_t* p, Bytes b) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), b);
    }
    template <int S>
    static Bytes Gather(const std::uint16_t* p, Step<S>) { return GatherWide<Avx2WideSamples, S>(p); }
    template <int S>
    static void Scatter(std::uint16_t* p, Bytes b, Step<S>) {
        ScatterWide<Avx2WideSamples, S>(p, b);
    }
};

struct Avx2WideLanes : Avx2WideSamples, Avx2Sums32 {
    static constexpr std::int32_t kMaxDirectSpan = 11;
    static __m256i LowHalf(V v) { return v.part[0]; }
    static __m256i HighHalf(V v) { return v.part[1]; }
    // part[0] gets the even-indexed samples and part[1] the odd ones, each zero-extended to 32
    // bits; Narrow interleaves them back, which round-trips only while every lane fits in 16 bits.
    static V Widen(__m256i b) { return {{Ops::EvenSamples(b), Ops::OddSamples(b)}}; }
    static __m256i Narrow(V v) { return Ops::JoinSamples(v.part[0], v.part[1]); }
};

}  // namespace

// A tag naming the three lane types that the Kernel and WideKernel templates are built from.
struct Avx2 {
    using Lanes16 = Avx2Lanes16;
    using Lanes32 = Avx2Lanes32;
    using WideLanes = Avx2WideLanes;
};

// Explicit instantiation emits the kernels in this translation unit, so they are compiled with
// AVX2 enabled.
template FilterLinesKernel Kernel<Avx2>;
template FilterWideLinesKernel WideKernel<Avx2>;

}  // namespace harnox::x86
