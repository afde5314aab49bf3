// The line pass in 512-bit AVX-512 lanes, 32 samples at a time. Built with
// -mavx512f -mavx512bw -mavx512vl -mavx512vbmi; reached only through the
// dispatcher after the CPU has been checked for all four.
#include <immintrin.h>

#include "core/kernels_x86.h"
#include "core/line_kernel_x86.h"

namespace harnox {
namespace {

// Step 3 picks samples 0 .. 31 from bytes 0, 3, ... 93 and spreads them back:
// samples 0 .. 21 to the first 64 bytes, samples 22 .. 31 to the next 32.
alignas(64) constexpr std::uint8_t kPickEveryThird[64] = {
    0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45,
    48, 51, 54, 57, 60, 63, 66, 69, 72, 75, 78, 81, 84, 87, 90, 93,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
// Output byte 3k takes sample k for k up to 21, so byte 63 holds sample 21; the other entries pick
// sample 0 and are kept out of memory by the store's mask.
alignas(64) constexpr std::uint8_t kSpreadFirst[64] = {
    0, 0, 0, 1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0, 5,
    0, 0, 6, 0, 0, 7, 0, 0, 8, 0, 0, 9, 0, 0, 10, 0,
    0, 11, 0, 0, 12, 0, 0, 13, 0, 0, 14, 0, 0, 15, 0, 0,
    16, 0, 0, 17, 0, 0, 18, 0, 0, 19, 0, 0, 20, 0, 0, 21,
};
// Samples 22 .. 31 sit at bytes 66 .. 93, that is bytes 2 .. 29 of the second block, so entry 3k -
// 64 holds sample k.
alignas(64) constexpr std::uint8_t kSpreadSecond[64] = {
    0, 0, 22, 0, 0, 23, 0, 0, 24, 0, 0, 25, 0, 0, 26, 0,
    0, 27, 0, 0, 28, 0, 0, 29, 0, 0, 30, 0, 0, 31, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};
// Store masks for the two Step<3> spreads, one per 64-byte block; only the bytes each mask selects
// are written.
constexpr std::uint64_t kSpreadFirstMask = 0x9249249249249249ull;
constexpr std::uint64_t kSpreadSecondMask = 0x0000000024924924ull;

// The byte side: 32 samples in one 256-bit register. Interleaved samples are
// written with byte-masked stores, which leave every other byte untouched.
struct Bytes32 {
    static constexpr std::int32_t kGroup = 32;
    // The value Avx512Lanes32 inherits; Avx512Lanes16 declares its own.
    static constexpr bool kPairs = false;
    using Bytes = __m256i;

    static Bytes LoadBytes(const std::uint8_t* p) {
        return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    }
    static void StoreBytes(std::uint8_t* p, Bytes b) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), b);
    }

    static Bytes Gather(const std::uint8_t* p, Step<1>) { return LoadBytes(p); }
    // Each word's low byte is a sample: bytes 0, 2 .. 62 are kept, and bytes 0 .. 63 are read.
    static Bytes Gather(const std::uint8_t* p, Step<2>) {
        return _mm512_cvtepi16_epi8(_mm512_loadu_si512(p));
    }
    static Bytes Gather(const std::uint8_t* p, Step<3>) {
        // The second load stops at byte 95.
        const __m512i a = _mm512_loadu_si512(p);
        // The mask loads bytes 64 .. 95 only and zeroes the rest; masked-off bytes are not read
        // from memory.
        const __m512i b = _mm512_maskz_loadu_epi8(0xFFFFFFFFull, p + 64);
        // Table indices below 64 pick from a, the rest from b, so index 93 is byte 29 of b; the
        // low 256 bits hold the 32 samples.
        return _mm512_castsi512_si256(_mm512_permutex2var_epi8(a, _mm512_load_si512(kPickEveryThird), b));
    }
    // Keeps the low byte of each dword, bytes 0, 4 .. 124, reading 128 bytes.
    static Bytes Gather(const std::uint8_t* p, Step<4>) {
        const __m128i low = _mm512_cvtepi32_epi8(_mm512_loadu_si512(p));
        const __m128i high = _mm512_cvtepi32_epi8(_mm512_loadu_si512(p + 64));
        return _mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1);
    }

    static void Scatter(std::uint8_t* p, Bytes b, Step<1>) { StoreBytes(p, b); }
    // Each sample lands in the low byte of its word, which the mask selects; the zero high bytes
    // are not written.
    static void Scatter(std::uint8_t* p, Bytes b, Step<2>) {
        _mm512_mask_storeu_epi8(p, 0x5555555555555555ull, _mm512_cvtepu8_epi16(b));
    }
    static void Scatter(std::uint8_t* p, Bytes b, Step<3>) {
        const __m512i v = _mm512_castsi256_si512(b);
        _mm512_mask_storeu_epi8(p, kSpreadFirstMask,
                                _mm512_permutexvar_epi8(_mm512_load_si512(kSpreadFirst), v));
        _mm512_mask_storeu_epi8(p + 64, kSpreadSecondMask,
                                _mm512_permutexvar_epi8(_mm512_load_si512(kSpreadSecond), v));
    }
    // Zero-extends 16 samples per store to dwords, writing only each dword's low byte; the two
    // stores cover 128 bytes.
    static void Scatter(std::uint8_t* p, Bytes b, Step<4>) {
        const __mmask64 mine = 0x1111111111111111ull;
        _mm512_mask_storeu_epi8(p, mine, _mm512_cvtepu8_epi32(_mm256_castsi256_si128(b)));
        _mm512_mask_storeu_epi8(p + 64, mine, _mm512_cvtepu8_epi32(_mm256_extracti128_si256(b, 1)));
    }
};

// 32 sums of up to 16 bits in one register.
struct Avx512Lanes16 : Bytes32 {
    using Acc = std::uint16_t;
    using V = __m512i;
    struct Params {
        __m512i span, limit, multiplier, increment;
        __m128i shift;
        bool multiplyOnly;  // no increment, no shift: the quotient is the high half
    };

    // multiplyOnly is worked out here so that Decide can skip the add and the shift for every
    // vector.
    static Params MakeParams(std::int32_t span, std::int32_t limit) {
        DivisionMagic16 magic{};
        FindDivisionMagic16(span, &magic);
        return {_mm512_set1_epi16(static_cast<short>(span)),
                _mm512_set1_epi16(static_cast<short>(limit)),
                _mm512_set1_epi16(static_cast<short>(magic.multiplier)),
                _mm512_set1_epi16(static_cast<short>(magic.increment)),
                _mm_cvtsi32_si128(magic.shift), magic.increment == 0 && magic.shift == 0};
    }
    static V Zero() { return _mm512_setzero_si512(); }
    static V Widen(Bytes b) { return _mm512_cvtepu8_epi16(b); }
    // Keeps the low byte of each word, without saturation.
    static Bytes Narrow(V v) { return _mm512_cvtepi16_epi8(v); }
    static V Load(const Acc* p) { return _mm512_loadu_si512(p); }
    static void Store(Acc* p, V v) { _mm512_storeu_si512(p, v); }
    static V Add(V a, V b) { return _mm512_add_epi16(a, b); }
    static V Sub(V a, V b) { return _mm512_sub_epi16(a, b); }

    // Inclusive prefix sum of the 32 words: the byte shifts stay within each 128-bit lane, so the
    // three steps give eight-word prefixes that the two permute steps below then join.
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
        // Lanes 1 .. 3 add the last word of the lane below (word 7, 15 or 23); the mask leaves
        // lane 0 alone. With all ones, lanes 1 .. 3 go from 1 .. 8 to 9 .. 16.
        x = _mm512_add_epi16(x, _mm512_maskz_permutexvar_epi16(0xFFFFFF00u, belowOne, x));
        // Lanes 2 and 3 add words 7 and 15, now the totals through lanes 0 and 1, so with all ones
        // lane 2 holds 17 .. 24 and lane 3 holds 25 .. 32.
        x = _mm512_add_epi16(x, _mm512_maskz_permutexvar_epi16(0xFFFF0000u, belowTwo, x));
        return x;
    }
    // Broadcasts word 31, the running total after the block, as the next carry.
    static V Last(V x) { return _mm512_permutexvar_epi16(_mm512_set1_epi16(31), x); }

    // The row pass's running totals, 64 samples at a time. Pairs of samples
    // are summed first, so one prefix over 32 lanes covers 64 samples: the
    // total after an odd sample is the pairs' prefix, after an even one that
    // minus the odd sample that follows.
    static constexpr bool kPairs = true;
    using Pair = __m512i;
    // The AVX2 scheme over 64 bytes: the first array gets, at word i, the total through byte 2i +
    // 1 and the second the total through byte 2i.
    static void PrefixOfPairs(const std::uint8_t* p, V* carry, Acc* evens, Acc* odds) {
        const __m512i bytes = _mm512_loadu_si512(p);
        const __m512i afterOdd =
            _mm512_add_epi16(*carry, Prefix(_mm512_maddubs_epi16(bytes, _mm512_set1_epi8(1))));
        Store(evens, afterOdd);
        Store(odds, _mm512_sub_epi16(afterOdd, _mm512_srli_epi16(bytes, 8)));
        *carry = Last(afterOdd);
    }
    // Centres are the even-position bytes for sumLow and the odd ones for sumHigh; results of at
    // most 255 rebuild the 64 bytes in order.
    static Pair DecidePairs(V sumLow, V sumHigh, const std::uint8_t* p, const Params& params) {
        const __m512i words = _mm512_loadu_si512(p);
        const __m512i low = Decide(sumLow, _mm512_and_si512(words, _mm512_set1_epi16(0xFF)), params);
        const __m512i high = Decide(sumHigh, _mm512_srli_epi16(words, 8), params);
        return _mm512_or_si512(low, _mm512_slli_epi16(high, 8));
    }
    static void StorePair(std::uint8_t* p, Pair v) { _mm512_storeu_si512(p, v); }
    static Bytes LowHalf(Pair v) { return _mm512_castsi512_si256(v); }
    static Bytes HighHalf(Pair v) { return _mm512_extracti64x4_epi64(v, 1); }

    // Replaced when |sum - span e| <= limit, computed without signs: one of
    // the two saturating differences is zero, the other is the distance.
    static V Decide(V sum, V centre, const Params& p) {
        // While span is at most 257, 255 * 257 = 65535 bounds the product, so its low 16 bits are
        // exact.
        const __m512i scaled = _mm512_mullo_epi16(centre, p.span);
        const __m512i distance =
            _mm512_or_si512(_mm512_subs_epu16(sum, scaled), _mm512_subs_epu16(scaled, sum));
        // Unsigned compare: bit i is set when word i lies within limit of span times its centre.
        const __mmask32 replace = _mm512_cmple_epu16_mask(distance, p.limit);
        // Lanes not replaced keep the centre through the merge mask, so no blend is needed.
        if (p.multiplyOnly) return _mm512_mask_mulhi_epu16(centre, replace, sum, p.multiplier);
        const __m512i mean = _mm512_srl_epi16(
            _mm512_mulhi_epu16(_mm512_add_epi16(sum, p.increment), p.multiplier), p.shift);
        return _mm512_mask_blend_epi16(replace, centre, mean);
    }
};

// 32 sums of up to 32 bits in two registers, for spans past 257.
struct Avx512Lanes32 : Bytes32 {
    using Acc = std::uint32_t;
    struct V {
        __m512i low, high;
    };
    struct Params {
        __m512i span, limit;
        __m512 spanAsFloat;
    };

    static Params MakeParams(std::int32_t span, std::int32_t limit) {
        return {_mm512_set1_epi32(span), _mm512_set1_epi32(limit),
                _mm512_set1_ps(static_cast<float>(span))};
    }
    static V Zero() { return {_mm512_setzero_si512(), _mm512_setzero_si512()}; }
    // The low 16 samples go to low, the high 16 to high, as 32-bit values.
    static V Widen(Bytes b) {
        return {_mm512_cvtepu8_epi32(_mm256_castsi256_si128(b)),
                _mm512_cvtepu8_epi32(_mm256_extracti128_si256(b, 1))};
    }
    // Keeps the low byte of each dword, without saturation; low gives bytes 0 .. 15 and high 16 ..
    // 31.
    static Bytes Narrow(V v) {
        return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm512_cvtepi32_epi8(v.low)),
                                       _mm512_cvtepi32_epi8(v.high), 1);
    }
    static V Load(const Acc* p) { return {_mm512_loadu_si512(p), _mm512_loadu_si512(p + 16)}; }
    static void Store(Acc* p, V v) {
        _mm512_storeu_si512(p, v.low);
        _mm512_storeu_si512(p + 16, v.high);
    }
    static V Add(V a, V b) {
        return {_mm512_add_epi32(a.low, b.low), _mm512_add_epi32(a.high, b.high)};
    }
    static V Sub(V a, V b) {
        return {_mm512_sub_epi32(a.low, b.low), _mm512_sub_epi32(a.high, b.high)};
    }

    // Two in-lane steps give four-dword prefixes per 128-bit lane; the two steps after join the
    // lanes as in the 16-bit Prefix, with all ones giving 1 .. 16.
    static __m512i PrefixOf16(__m512i x) {
        x = _mm512_add_epi32(x, _mm512_bslli_epi128(x, 4));
        x = _mm512_add_epi32(x, _mm512_bslli_epi128(x, 8));
        const __m512i zero = _mm512_setzero_si512();
        // Shifting x up by two quadwords against zero puts each lane's dwords in the lane above
        // and zeroes lane 0; shuffle DDDD then spreads each lane's dword 3, its last, over the
        // lane.
        x = _mm512_add_epi32(x, _mm512_shuffle_epi32(_mm512_alignr_epi64(x, zero, 6), _MM_PERM_DDDD));
        // Four quadwords is two lanes: lanes 2 and 3 add the totals now held through lanes 0 and
        // 1.
        x = _mm512_add_epi32(x, _mm512_shuffle_epi32(_mm512_alignr_epi64(x, zero, 4), _MM_PERM_DDDD));
        return x;
    }
    static __m512i LastOf16(__m512i x) {
        return _mm512_permutexvar_epi32(_mm512_set1_epi32(15), x);
    }
    static V Prefix(V x) {
        const __m512i low = PrefixOf16(x.low);
        return {low, _mm512_add_epi32(PrefixOf16(x.high), LastOf16(low))};
    }
    // Both halves hold the total, so adding this carry lifts all 32 sums alike.
    static V Last(V x) {
        const __m512i last = LastOf16(x.high);
        return {last, last};
    }

    // Replaced when the signed distance is at most limit; the float quotient is truncated toward
    // zero, which for a non-negative sum rounds down.
    static __m512i DecideOf16(__m512i sum, __m512i centre, const Params& p) {
        const __m512i distance =
            _mm512_abs_epi32(_mm512_sub_epi32(sum, _mm512_mullo_epi32(centre, p.span)));
        const __mmask16 keep = _mm512_cmpgt_epi32_mask(distance, p.limit);
        const __m512i mean =
            _mm512_cvttps_epi32(_mm512_div_ps(_mm512_cvtepi32_ps(sum), p.spanAsFloat));
        return _mm512_mask_blend_epi32(keep, mean, centre);
    }
    static V Decide(V sum, V centre, const Params& p) {
        return {DecideOf16(sum.low, centre.low, p), DecideOf16(sum.high, centre.high, p)};
    }
};

}  // namespace

void FilterLinesAvx512(std::uint8_t* dst, std::int32_t dstStep, std::int32_t dstLineStep,
                       const std::uint8_t* src, std::int32_t srcStep, std::int32_t srcLineStep,
                       std::int32_t lineLength, std::int32_t lineCount, std::int32_t span,
                       std::int32_t tol) {
    // Both lane sets go to the shared x86 template with the line geometry, span and tol as given.
    FilterLinesX86<Avx512Lanes16, Avx512Lanes32>(dst, dstStep, dstLineStep, src, srcStep,
                                                 srcLineStep, lineLength, lineCount, span, tol);
}

}  // namespace harnox
