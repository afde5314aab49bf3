// The line pass in 256-bit AVX2 lanes. Built with -mavx2; reached only
// through the dispatcher after the CPU has been checked.
#include <immintrin.h>

#include "core/kernels_x86.h"
#include "core/line_kernel_x86.h"

namespace harnox {
namespace {

// 16 sums of up to 16 bits in one register.
struct Avx2Lanes16 : Bytes16 {
    using Acc = std::uint16_t;
    using V = __m256i;
    // The shift count sits in a 128-bit register because _mm256_srl_epi16 takes its count from
    // one; the other values are copied to every lane.
    struct Params {
        __m256i span, limit, multiplier, increment;
        __m128i shift;
    };

    // Made once per call: FindDivisionMagic16's values let Decide divide by span with an add, a
    // high-half unsigned multiply and a shift.
    static Params MakeParams(std::int32_t span, std::int32_t limit) {
        DivisionMagic16 magic{};
        FindDivisionMagic16(span, &magic);
        return {_mm256_set1_epi16(static_cast<short>(span)),
                _mm256_set1_epi16(static_cast<short>(limit)),
                _mm256_set1_epi16(static_cast<short>(magic.multiplier)),
                _mm256_set1_epi16(static_cast<short>(magic.increment)),
                _mm_cvtsi32_si128(magic.shift)};
    }
    static V Zero() { return _mm256_setzero_si256(); }
    static V Widen(__m128i b) { return _mm256_cvtepu8_epi16(b); }
    // The low 128 bits are packed first, so samples keep their order; a word above 255 becomes
    // 255.
    static __m128i Narrow(V v) {
        return _mm_packus_epi16(_mm256_castsi256_si128(v), _mm256_extracti128_si256(v, 1));
    }
    static V Load(const Acc* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
    static void Store(Acc* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
    static V Add(V a, V b) { return _mm256_add_epi16(a, b); }
    static V Sub(V a, V b) { return _mm256_sub_epi16(a, b); }

    // Inclusive prefix sum of the 16 words: the byte shifts act within each 128-bit lane, so the
    // three steps give eight-word prefixes, and the last step joins the lanes. With every word 1,
    // the result is 1 .. 16.
    static V Prefix(V x) {
        x = _mm256_add_epi16(x, _mm256_slli_si256(x, 2));
        x = _mm256_add_epi16(x, _mm256_slli_si256(x, 4));
        x = _mm256_add_epi16(x, _mm256_slli_si256(x, 8));
        // Carry the low half's total into the high half.
        const __m256i lastOfLane = _mm256_set1_epi16(0x0F0E);
        // Selector 0x08 puts the low lane in the high one and zeroes the low lane, so the low half
        // gains nothing.
        return _mm256_add_epi16(
            x, _mm256_shuffle_epi8(_mm256_permute2x128_si256(x, x, 0x08), lastOfLane));
    }
    // Broadcasts word 15, the running total after the block, as the carry for the next block.
    static V Last(V x) {
        return _mm256_shuffle_epi8(_mm256_permute4x64_epi64(x, 0xFF), _mm256_set1_epi16(0x0F0E));
    }

    // The row pass's running totals, 32 samples at a time. Pairs of samples
    // are summed first, so one prefix over 16 lanes covers 32 samples: the
    // total after an odd sample is the pairs' prefix, after an even one that
    // minus the odd sample that follows.
    static constexpr bool kPairs = true;
    using Pair = __m256i;
    // Multiplying by ones and adding pairs makes word i the sum of bytes 2i and 2i + 1, so with
    // the carry the prefix is the total through byte 2i + 1, and less the high byte, through byte
    // 2i. With carry 10 and bytes 3, 5 the first array gets 18 and the second 13.
    static void PrefixOfPairs(const std::uint8_t* p, V* carry, Acc* evens, Acc* odds) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i afterOdd =
            _mm256_add_epi16(*carry, Prefix(_mm256_maddubs_epi16(bytes, _mm256_set1_epi8(1))));
        Store(evens, afterOdd);
        Store(odds, _mm256_sub_epi16(afterOdd, _mm256_srli_epi16(bytes, 8)));
        *carry = Last(afterOdd);
    }
    // Even-position bytes are the centres for sumLow, odd ones for sumHigh; with each result at
    // most 255, the high results shifted up by 8 and OR-ed in rebuild the 32 bytes in order.
    static Pair DecidePairs(V sumLow, V sumHigh, const std::uint8_t* p, const Params& params) {
        const __m256i words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i low = Decide(sumLow, _mm256_and_si256(words, _mm256_set1_epi16(0xFF)), params);
        const __m256i high = Decide(sumHigh, _mm256_srli_epi16(words, 8), params);
        return _mm256_or_si256(low, _mm256_slli_epi16(high, 8));
    }
    static void StorePair(std::uint8_t* p, Pair v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v);
    }
    static __m128i LowHalf(Pair v) { return _mm256_castsi256_si128(v); }
    static __m128i HighHalf(Pair v) { return _mm256_extracti128_si256(v, 1); }

    // Replaced when |sum - span e| <= limit, computed without signs: one of
    // the two saturating differences is zero, the other is the distance.
    static V Decide(V sum, V centre, const Params& p) {
        // While span is at most 257, centre times span is at most 255 * 257 = 65535, so the low 16
        // bits of the product are exact.
        const __m256i scaled = _mm256_mullo_epi16(centre, p.span);
        const __m256i distance =
            _mm256_or_si256(_mm256_subs_epu16(sum, scaled), _mm256_subs_epu16(scaled, sum));
        // The saturating subtraction is zero exactly when distance <= limit, giving all ones in
        // the words to replace.
        const __m256i replace =
            _mm256_cmpeq_epi16(_mm256_subs_epu16(distance, p.limit), _mm256_setzero_si256());
        const __m256i mean = _mm256_srl_epi16(
            _mm256_mulhi_epu16(_mm256_add_epi16(sum, p.increment), p.multiplier), p.shift);
        return _mm256_blendv_epi8(centre, mean, replace);
    }
};

// 16 sums of up to 32 bits in two registers, for spans past 257.
struct Avx2Lanes32 : Bytes16 {
    using Acc = std::uint32_t;
    struct V {
        __m256i low, high;
    };
    struct Params {
        __m256i span, limit;
        __m256 spanAsFloat;
    };

    static Params MakeParams(std::int32_t span, std::int32_t limit) {
        return {_mm256_set1_epi32(span), _mm256_set1_epi32(limit),
                _mm256_set1_ps(static_cast<float>(span))};
    }
    static V Zero() { return {_mm256_setzero_si256(), _mm256_setzero_si256()}; }
    static V Widen(__m128i b) {
        return {_mm256_cvtepu8_epi32(b), _mm256_cvtepu8_epi32(_mm_srli_si128(b, 8))};
    }
    static __m128i Narrow(V v) {
        // _mm256_packus_epi32 packs within 128-bit lanes, leaving samples in the order 0-3, 8-11,
        // 4-7, 12-15; selector 0xD8 takes quadwords 0, 2, 1, 3 to restore 0 .. 15 before the
        // saturating pack to bytes.
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(v.low, v.high), 0xD8);
        return _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
    }
    static V Load(const Acc* p) {
        return {_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)),
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 8))};
    }
    static void Store(Acc* p, V v) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v.low);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + 8), v.high);
    }
    static V Add(V a, V b) {
        return {_mm256_add_epi32(a.low, b.low), _mm256_add_epi32(a.high, b.high)};
    }
    static V Sub(V a, V b) {
        return {_mm256_sub_epi32(a.low, b.low), _mm256_sub_epi32(a.high, b.high)};
    }

    // Two in-lane steps give four-dword prefixes; then the low lane's last dword, moved up by
    // selector 0x08 and broadcast by shuffle 0xFF, is added to the high lane. With all ones the
    // result is 1 .. 8.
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
        const __m256i low = PrefixOf8(x.low);
        return {low, _mm256_add_epi32(PrefixOf8(x.high), LastOf8(low))};
    }
    static V Last(V x) {
        // Both halves hold the total, so adding this carry lifts all 16 sums alike.
        const __m256i last = LastOf8(x.high);
        return {last, last};
    }

    // The distance is a signed absolute difference, and keep is set where it exceeds limit, the
    // same rule as the 16-bit lanes; the float quotient is truncated toward zero, which for a
    // non-negative sum rounds down.
    static __m256i DecideOf8(__m256i sum, __m256i centre, const Params& p) {
        const __m256i distance = _mm256_abs_epi32(_mm256_sub_epi32(sum, _mm256_mullo_epi32(centre, p.span)));
        const __m256i keep = _mm256_cmpgt_epi32(distance, p.limit);
        const __m256i mean =
            _mm256_cvttps_epi32(_mm256_div_ps(_mm256_cvtepi32_ps(sum), p.spanAsFloat));
        return _mm256_blendv_epi8(mean, centre, keep);
    }
    static V Decide(V sum, V centre, const Params& p) {
        return {DecideOf8(sum.low, centre.low, p), DecideOf8(sum.high, centre.high, p)};
    }
};

}  // namespace

// Both lane sets go to the shared x86 template with the line geometry, span and tol as given.
void FilterLinesAvx2(std::uint8_t* dst, std::int32_t dstStep, std::int32_t dstLineStep,
                     const std::uint8_t* src, std::int32_t srcStep, std::int32_t srcLineStep,
                     std::int32_t lineLength, std::int32_t lineCount, std::int32_t span,
                     std::int32_t tol) {
    FilterLinesX86<Avx2Lanes16, Avx2Lanes32>(dst, dstStep, dstLineStep, src, srcStep, srcLineStep,
                                             lineLength, lineCount, span, tol);
}

}  // namespace harnox
