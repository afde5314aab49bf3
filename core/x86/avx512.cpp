// The line pass in 512-bit AVX-512 lanes, 32 samples at a time. Built with
// -mavx512f -mavx512bw -mavx512vl -mavx512vbmi; reached only through the
// dispatcher after the CPU has been checked for all four.
#include <immintrin.h>

#include "core/x86/kernel.h"

namespace harnox::x86 {
namespace {

// Step 3 picks samples 0 .. 31 from bytes 0, 3, ... 93 and spreads them back:
// samples 0 .. 21 to the first 64 bytes, samples 22 .. 31 to the next 32.
alignas(64) constexpr std::uint8_t kPickEveryThird[64] = {
    0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45,
    48, 51, 54, 57, 60, 63, 66, 69, 72, 75, 78, 81, 84, 87, 90, 93,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
// Index table for the first spread: output byte i takes gathered sample kSpreadFirst[i]. Bytes
// that kSpreadFirstMask leaves out are never stored, so their zero entries only have to be valid
// indexes.
alignas(64) constexpr std::uint8_t kSpreadFirst[64] = {
    0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 5,
    0, 0, 6, 0, 0, 7, 0, 0, 8, 0, 0, 9, 0, 0, 10, 0,
    0, 11, 0, 0, 12, 0, 0, 13, 0, 0, 14, 0, 0, 15, 0, 0,
    16, 0, 0, 17, 0, 0, 18, 0, 0, 19, 0, 0, 20, 0, 0, 21,
};
alignas(64) constexpr std::uint8_t kSpreadSecond[64] = {
    0, 0, 22, 0, 0, 23, 0, 0, 24, 0, 0, 25, 0, 0, 26, 0,
    0, 27, 0, 0, 28, 0, 0, 29, 0, 0, 30, 0, 0, 31, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
// A set bit marks a byte the masked store writes. Every other byte keeps what memory held, so the
// channels interleaved with these samples survive the store.
constexpr std::uint64_t kSpreadFirstMask = 0x9249249249249249ull;
constexpr std::uint64_t kSpreadSecondMask = 0x0000000024924924ull;

// The byte side: 32 samples in one 256-bit register. Interleaved samples are
// written with byte-masked stores, which leave every other byte untouched.
struct Bytes32 {
    using Sample = std::uint8_t;
    // One call reads or writes this many samples, whatever the step between them.
    static constexpr std::int32_t kGroup = 32;
    using Bytes = __m256i;

    static Bytes LoadBytes(const std::uint8_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static void StoreBytes(std::uint8_t* p, Bytes b) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), b);
    }

    static Bytes Gather(const std::uint8_t* p, Step<1>) { return LoadBytes(p); }
    // Each of the 32 16-bit words is cut to its low byte, which keeps bytes 0, 2, ... 62 of the 64
    // loaded.
    static Bytes Gather(const std::uint8_t* p, Step<2>) {
        return _mm512_cvtepi16_epi8(_mm512_loadu_si512(p));
    }
    static Bytes Gather(const std::uint8_t* p, Step<3>) {
        // The second load stops at byte 95.
        const __m512i a = _mm512_loadu_si512(p);
        // Only mask bits 0 .. 31 are set, so bytes 64 .. 95 are read and bytes past them are not
        // touched. The masked-off lanes come back as zero.
        const __m512i b = _mm512_maskz_loadu_epi8(0xFFFFFFFFull, p + 64);
        // Indexes 0 .. 63 pick from a and 64 .. 127 from b. Only the low 32 picked bytes are
        // samples, so the upper half of the result is dropped.
        return _mm512_castsi512_si256(_mm512_permutex2var_epi8(a, _mm512_load_si512(kPickEveryThird), b));
    }
    static Bytes Gather(const std::uint8_t* p, Step<4>) {
        // Each 64-byte load holds 16 samples, one in the low byte of each 32-bit lane. The two
        // sets of 16 become the low and high 128 bits of the result.
        const __m128i low = _mm512_cvtepi32_epi8(_mm512_loadu_si512(p));
        const __m128i high = _mm512_cvtepi32_epi8(_mm512_loadu_si512(p + 64));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }

    static void Scatter(std::uint8_t* p, Bytes b, Step<1>) { StoreBytes(p, b); }
    static void Scatter(std::uint8_t* p, Bytes b, Step<2>) {
        // Zero-extending puts sample i at byte 2i of the 64 bytes. The even-byte mask then writes
        // only those places and leaves the odd bytes as they were.
        _mm512_mask_storeu_epi8(p, 0x5555555555555555ull, _mm512_cvtepu8_epi16(b));
    }
    static void Scatter(std::uint8_t* p, Bytes b, Step<3>) {
        const __m512i v = _mm512_castsi256_si512(b);
        _mm512_mask_storeu_epi8(p, kSpreadFirstMask,
                                _mm512_permutexvar_epi8(_mm512_load_si512(kSpreadFirst), v));
        _mm512_mask_storeu_epi8(p + 64, kSpreadSecondMask,
                                _mm512_permutexvar_epi8(_mm512_load_si512(kSpreadSecond), v));
    }
    static void Scatter(std::uint8_t* p, Bytes b, Step<4>) {
        // Zero-extending to 32 bits puts each sample at byte 4i. This mask writes bytes 0, 4, ...
        // 60 of each 64-byte block, samples 0 .. 15 at p and 16 .. 31 at p + 64.
        const __mmask64 mine = 0x1111111111111111ull;
        _mm512_mask_storeu_epi8(p, mine, _mm512_cvtepu8_epi32(_mm256_castsi256_si128(b)));
        _mm512_mask_storeu_epi8(p + 64, mine, _mm512_cvtepu8_epi32(_mm256_extracti128_si256(b, 1)));
    }
};

// 32 lanes of 16 bits. The masked multiply-high is the whole division for
// spans whose magic needs no increment and no shift.
struct Avx512Ops16 {
    using Reg = __m512i;
    using Mask = __mmask32;
    static Reg Zero() { return _mm512_setzero_si512(); }
    static Reg Broadcast(std::int32_t x) { return _mm512_set1_epi16(static_cast<short>(x)); }
    static Reg Load(const std::uint16_t* p) { return _mm512_loadu_si512(p); }
    static void Store(std::uint16_t* p, Reg x) { _mm512_storeu_si512(p, x); }
    static Reg Add(Reg a, Reg b) { return _mm512_add_epi16(a, b); }
    static Reg Sub(Reg a, Reg b) { return _mm512_sub_epi16(a, b); }
    static Reg SubSat(Reg a, Reg b) { return _mm512_subs_epu16(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm512_or_si512(a, b); }
    static Reg MulLo(Reg a, Reg b) { return _mm512_mullo_epi16(a, b); }
    // Each lane keeps the unsigned high 16 bits of x times m. Every lane is then shifted right by
    // the same count, taken from the low 64 bits of s.
    static Reg MulHiShift(Reg x, Reg m, __m128i s) {
        return _mm512_srl_epi16(_mm512_mulhi_epu16(x, m), s);
    }
    // Lanes set in m get the high half of the product; the others keep other.
    static Reg SelectMulHi(Mask m, Reg x, Reg multiplier, Reg other) {
        return _mm512_mask_mulhi_epu16(other, m, x, multiplier);
    }
    // Unsigned compare, unlike the signed one in Avx512Ops32.
    static Mask LessEq(Reg a, Reg b) { return _mm512_cmple_epu16_mask(a, b); }
    // The blend takes its second operand where the mask is set, so the arguments are swapped:
    // lanes set in m come from a.
    static Reg Select(Mask m, Reg a, Reg b) { return _mm512_mask_blend_epi16(m, b, a); }
    // A word holding two byte samples keeps the even one in its low byte and the odd one in its
    // high byte.
    static Reg EvenSamples(Reg w) { return _mm512_and_si512(w, _mm512_set1_epi16(0xFF)); }
    static Reg OddSamples(Reg w) { return _mm512_srli_epi16(w, 8); }
    static Reg JoinSamples(Reg low, Reg high) { return _mm512_or_si512(low, _mm512_slli_epi16(high, 8)); }
    // The bytes are taken as unsigned and multiplied by a signed 1, then each pair is added. The
    // even-plus-odd sum is at most 510 and does not saturate.
    static Reg PairSums(Reg w) { return _mm512_maddubs_epi16(w, _mm512_set1_epi8(1)); }
};

// 16 lanes of 32 bits.
struct Avx512Ops32 {
    using Reg = __m512i;
    using Mask = __mmask16;
    static Reg Zero() { return _mm512_setzero_si512(); }
    static Reg Broadcast(std::int32_t x) { return _mm512_set1_epi32(x); }
    static Reg Load(const std::uint32_t* p) { return _mm512_loadu_si512(p); }
    static void Store(std::uint32_t* p, Reg x) { _mm512_storeu_si512(p, x); }
    static Reg Add(Reg a, Reg b) { return _mm512_add_epi32(a, b); }
    static Reg Sub(Reg a, Reg b) { return _mm512_sub_epi32(a, b); }
    static Reg Abs(Reg a) { return _mm512_abs_epi32(a); }
    static Reg MulLo(Reg a, Reg b) { return _mm512_mullo_epi32(a, b); }
    // The odd lanes' products land in place; the even ones' move down, in
    // the same instruction that merges them.
    static Reg MulHi(Reg a, Reg b) {
        const __m512i even = _mm512_mul_epu32(a, b);
        const __m512i odd = _mm512_mul_epu32(_mm512_srli_epi64(a, 32), _mm512_srli_epi64(b, 32));
        return _mm512_mask_shuffle_epi32(odd, 0x5555, even, _MM_PERM_CDAB);
    }
    // The product rounds to nearest whatever the rounding mode, and neither
    // it nor the truncation raises a floating-point exception that a host
    // may have unmasked; the masked conversion is the select.
    static Reg SelectQuotient(Mask m, Reg x, Reg r, Reg other) {
        const __m512 product = _mm512_mul_round_ps(_mm512_cvtepi32_ps(x), _mm512_castsi512_ps(r),
                                                   _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
        return _mm512_mask_cvtt_roundps_epi32(other, m, product, _MM_FROUND_NO_EXC);
    }
    static Mask LessEq(Reg a, Reg b) { return _mm512_cmple_epi32_mask(a, b); }
    static Reg Select(Mask m, Reg a, Reg b) { return _mm512_mask_blend_epi32(m, b, a); }
    // Keeps the low 16-bit word of each 32-bit lane, the even sample of the pair.
    static Reg EvenSamples(Reg w) { return _mm512_maskz_mov_epi16(0x55555555u, w); }
    static Reg OddSamples(Reg w) { return _mm512_srli_epi32(w, 16); }
    static Reg JoinSamples(Reg even, Reg odd) { return _mm512_or_si512(even, _mm512_slli_epi32(odd, 16)); }
    // The two 16-bit halves add to at most 131070, which fits the lane.
    static Reg PairSums(Reg w) { return _mm512_add_epi32(EvenSamples(w), OddSamples(w)); }
};

// 32 sums of up to 16 bits in one register.
struct Avx512Lanes16 : Bytes32, Accumulators<Avx512Ops16, std::uint16_t, 1> {
    static constexpr std::int32_t kMaxDirectSpan = 13;
    static V Widen(Bytes b) { return _mm512_cvtepu8_epi16(b); }
    static Bytes Narrow(V v) { return _mm512_cvtepi16_epi8(v); }
    // Gives an inclusive prefix sum over all 32 words, modulo 2^16. The byte shifts stay inside
    // each 128-bit lane, so the first three steps give prefixes of eight words per lane. With all
    // ones, each lane then holds 1 .. 8. After belowOne, lanes 1 .. 3 hold 9 .. 16. After
    // belowTwo, lane 2 holds 17 .. 24 and lane 3 holds 25 .. 32.
    static V Prefix(V x) {
        x = _mm512_add_epi16(x, _mm512_bslli_epi128(x, 2));
        x = _mm512_add_epi16(x, _mm512_bslli_epi128(x, 4));
        x = _mm512_add_epi16(x, _mm512_bslli_epi128(x, 8));
        // Each 128-bit lane takes in the totals of the lanes below it: first
        // of the one below, then of the two below that.
        const __m512i belowOne = _mm512_set_epi16(
            23, 23, 23, 23, 23, 23, 23, 23, 15, 15, 15, 15, 15, 15, 15, 15,
            7, 7, 7, 7, 7, 7, 7, 7, 0, 0, 0, 0, 0, 0, 0, 0);
        const __m512i belowTwo = _mm512_set_epi16(
            15, 15, 15, 15, 15, 15, 15, 15, 7, 7, 7, 7, 7, 7, 7, 7,
            0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        // belowOne's word 8k + j is 8k - 1 for k > 0, which is the last word of the lane below.
        // The mask zeroes lane 0's addend.
        x = _mm512_add_epi16(x, _mm512_maskz_permutexvar_epi16(0xFFFFFF00u, belowOne, x));
        x = _mm512_add_epi16(x, _mm512_maskz_permutexvar_epi16(0xFFFF0000u, belowTwo, x));
        return x;
    }
    // Broadcasts word 31, the running total once Prefix has run.
    static V Last(V x) { return _mm512_permutexvar_epi16(_mm512_set1_epi16(31), x); }
    // Words 0 .. 15 and 16 .. 31 as raw 256-bit registers.
    static Bytes LowHalf(V v) { return _mm512_castsi512_si256(v); }
    static Bytes HighHalf(V v) { return _mm512_extracti64x4_epi64(v, 1); }
};

// 32 sums of up to 32 bits in two registers.
struct Avx512Sums32 : Accumulators<Avx512Ops32, std::uint32_t, 2> {
    // Uses the same lane-by-lane scheme as Avx512Lanes16::Prefix, on 16 dwords. alignr with a zero
    // register moves x up by one, then two, 128-bit lanes. The DDDD shuffle then broadcasts the
    // last dword of each moved lane across it.
    static __m512i PrefixOf16(__m512i x) {
        x = _mm512_add_epi32(x, _mm512_bslli_epi128(x, 4));
        x = _mm512_add_epi32(x, _mm512_bslli_epi128(x, 8));
        const __m512i zero = _mm512_setzero_si512();
        x = _mm512_add_epi32(x, _mm512_shuffle_epi32(_mm512_alignr_epi64(x, zero, 6), _MM_PERM_DDDD));
        x = _mm512_add_epi32(x, _mm512_shuffle_epi32(_mm512_alignr_epi64(x, zero, 4), _MM_PERM_DDDD));
        return x;
    }
    static __m512i LastOf16(__m512i x) {
        return _mm512_permutexvar_epi32(_mm512_set1_epi32(15), x);
    }
    static V Prefix(V x) {
        const __m512i low = PrefixOf16(x.part[0]);
        // The second register's prefixes start from the first register's total.
        return {{low, _mm512_add_epi32(PrefixOf16(x.part[1]), LastOf16(low))}};
    }
    static V Last(V x) {
        // The total of all 32 sums, in both registers.
        const __m512i last = LastOf16(x.part[1]);
        return {{last, last}};
    }
};

// For spans past 257.
struct Avx512Lanes32 : Bytes32, Avx512Sums32 {
    // Bytes 0 .. 15 widen into part[0] and 16 .. 31 into part[1], so sample order is kept across
    // the two registers.
    static V Widen(Bytes b) {
        return {{_mm512_cvtepu8_epi32(_mm256_castsi256_si128(b)),
                 _mm512_cvtepu8_epi32(_mm256_extracti128_si256(b, 1))}};
    }
    static Bytes Narrow(V v) {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm512_cvtepi32_epi8(v.part[0])),
                                       _mm512_cvtepi32_epi8(v.part[1]), 1);
    }
};

// 32 wide samples in one register.
struct Avx512WideSamples {
    using Sample = std::uint16_t;
    static constexpr std::int32_t kGroup = 32;
    using Bytes = __m512i;
    static Bytes LoadBytes(const std::uint16_t* p) { return _mm512_loadu_si512(p); }
    static void StoreBytes(std::uint16_t* p, Bytes b) { _mm512_storeu_si512(p, b); }
    template <int S>
    static Bytes Gather(const std::uint16_t* p, Step<S>) {
        return GatherWide<Avx512WideSamples, S>(p);
    }
    template <int S>
    static void Scatter(std::uint16_t* p, Bytes b, Step<S>) {
        ScatterWide<Avx512WideSamples, S>(p, b);
    }
};

struct Avx512WideLanes : Avx512WideSamples, Avx512Sums32 {
    static constexpr std::int32_t kMaxDirectSpan = 13;
    static __m512i LowHalf(V v) { return v.part[0]; }
    static __m512i HighHalf(V v) { return v.part[1]; }
    // Splits by parity: part[0] holds the even samples and part[1] the odd ones. Narrow joins them
    // back in the same layout.
    static V Widen(__m512i b) { return {{Ops::EvenSamples(b), Ops::OddSamples(b)}}; }
    static __m512i Narrow(V v) { return Ops::JoinSamples(v.part[0], v.part[1]); }
};

}  // namespace

// The lane types that the line kernels take as their instruction set.
struct Avx512 {
    using Lanes16 = Avx512Lanes16;
    using Lanes32 = Avx512Lanes32;
    using WideLanes = Avx512WideLanes;
};

// Explicit instantiations, so these kernels are compiled here with this file's AVX-512 flags.
template FilterLinesKernel Kernel<Avx512>;
template FilterWideLinesKernel WideKernel<Avx512>;

}  // namespace harnox::x86
