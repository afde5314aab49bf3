// The line pass in 128-bit SSE4.1 lanes, the x86-64 baseline kernel. Built
// with -msse4.1; reached only through the dispatcher after the CPU check.
#include <immintrin.h>

#include "core/kernels_x86.h"
#include "core/line_kernel_x86.h"

namespace harnox {
namespace {

// 16 sums of up to 16 bits in two registers.
struct Sse41Lanes16 : Bytes16 {
    using Acc = std::uint16_t;
    // Lanes 0-7 are in low and lanes 8-15 in high, each zero-extended to 16 bits, so a window sum
    // of up to 255 * 257 = 65535 fits.
    struct V {
        __m128i low, high;
    };
    // Each field repeats one constant in every lane, except shift, whose count sits in the low
    // element where _mm_srl_epi16 reads it.
    struct Params {
        __m128i span, limit, multiplier, increment, shift;
    };

    // FilterLinesX86 uses this type only for odd spans 3 .. 257. Because limit is at most 255 *
    // span, its cast to short keeps the unsigned 16-bit pattern that DecideOf8 compares against.
    static Params MakeParams(std::int32_t span, std::int32_t limit) {
        DivisionMagic16 magic{};
        FindDivisionMagic16(span, &magic);
        return {_mm_set1_epi16(static_cast<short>(span)), _mm_set1_epi16(static_cast<short>(limit)),
                _mm_set1_epi16(static_cast<short>(magic.multiplier)),
                _mm_set1_epi16(static_cast<short>(magic.increment)), _mm_cvtsi32_si128(magic.shift)};
    }
    static V Zero() { return {_mm_setzero_si128(), _mm_setzero_si128()}; }
    static V Widen(__m128i b) {
        return {_mm_cvtepu8_epi16(b), _mm_unpackhi_epi8(b, _mm_setzero_si128())};
    }
    // The pack saturates to unsigned bytes; Decide's results are already in 0 .. 255, so nothing
    // is clipped.
    static __m128i Narrow(V v) { return _mm_packus_epi16(v.low, v.high); }
    static V Load(const Acc* p) {
        return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8))};
    }
    static void Store(Acc* p, V v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v.low);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), v.high);
    }
    static V Add(V a, V b) { return {_mm_add_epi16(a.low, b.low), _mm_add_epi16(a.high, b.high)}; }
    static V Sub(V a, V b) { return {_mm_sub_epi16(a.low, b.low), _mm_sub_epi16(a.high, b.high)}; }

    // Inclusive prefix over eight lanes in three shifted adds (by one, two and four lanes): eight
    // ones become 1,2,2,..., then 1,2,3,4,4,..., then 1 .. 8.
    static __m128i PrefixOf8(__m128i x) {
        x = _mm_add_epi16(x, _mm_slli_si128(x, 2));
        x = _mm_add_epi16(x, _mm_slli_si128(x, 4));
        return _mm_add_epi16(x, _mm_slli_si128(x, 8));
    }
    // Shuffles bytes 14 and 15 into every word, which broadcasts lane 7.
    static __m128i LastOf8(__m128i x) { return _mm_shuffle_epi8(x, _mm_set1_epi16(0x0F0E)); }
    static V Prefix(V x) {
        const __m128i low = PrefixOf8(x.low);
        // The high half's prefix is offset by the low half's total, which is its lane 7.
        return {low, _mm_add_epi16(PrefixOf8(x.high), LastOf8(low))};
    }
    // Broadcasts lane 15, the group's total, into all lanes to serve as the carry for the next
    // group.
    static V Last(V x) {
        const __m128i last = LastOf8(x.high);
        return {last, last};
    }

    // The row pass's running totals, 32 samples at a time. Pairs of samples
    // are summed first, so one prefix over 16 lanes covers 32 samples: the
    // total after an odd sample is the pairs' prefix, after an even one that
    // minus the odd sample that follows.
    static constexpr bool kPairs = true;
    struct Pair {
        __m128i first, second;
    };
    static V LoadWords(const std::uint8_t* p) {
        return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16))};
    }
    static void PrefixOfPairs(const std::uint8_t* p, V* carry, Acc* evens, Acc* odds) {
        const V words = LoadWords(p);
        const __m128i ones = _mm_set1_epi8(1);
        // maddubs multiplies each unsigned byte by 1 and adds neighbours, so each word holds p[2j]
        // + p[2j + 1], at most 510.
        const V pairs{_mm_maddubs_epi16(words.low, ones), _mm_maddubs_epi16(words.high, ones)};
        const V afterOdd = Add(*carry, Prefix(pairs));
        Store(evens, afterOdd);
        // The high byte of each word is the odd-position sample. Example with p = 3, 4, 5, 6 and
        // carry 0: evens get 7 and 18, and odds get 7 - 4 = 3 and 18 - 6 = 12.
        Store(odds, Sub(afterOdd, {_mm_srli_epi16(words.low, 8), _mm_srli_epi16(words.high, 8)}));
        *carry = Last(afterOdd);
    }
    // Each half is decided in 16-bit lanes. Every result is at most 255, so shifting the odd
    // results into the high byte and ORing them in restores the byte order.
    static Pair DecidePairs(V sumLow, V sumHigh, const std::uint8_t* p, const Params& params) {
        const V words = LoadWords(p);
        const __m128i lowByte = _mm_set1_epi16(0xFF);
        const V low = Decide(sumLow, {_mm_and_si128(words.low, lowByte),
                                      _mm_and_si128(words.high, lowByte)}, params);
        const V high = Decide(sumHigh, {_mm_srli_epi16(words.low, 8),
                                        _mm_srli_epi16(words.high, 8)}, params);
        return {_mm_or_si128(low.low, _mm_slli_epi16(high.low, 8)),
                _mm_or_si128(low.high, _mm_slli_epi16(high.high, 8))};
    }
    static void StorePair(std::uint8_t* p, Pair v) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v.first);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 16), v.second);
    }
    static __m128i LowHalf(Pair v) { return v.first; }
    static __m128i HighHalf(Pair v) { return v.second; }

    // Replaced when |sum - span e| <= limit, computed without signs: one of
    // the two saturating differences is zero, the other is the distance.
    static __m128i DecideOf8(__m128i sum, __m128i centre, const Params& p) {
        // centre * span is at most 255 * 257 = 65535, so mullo's low 16 bits hold the whole
        // product.
        const __m128i scaled = _mm_mullo_epi16(centre, p.span);
        const __m128i distance = _mm_or_si128(_mm_subs_epu16(sum, scaled), _mm_subs_epu16(scaled, sum));
        // distance - limit saturates to zero exactly when distance <= limit.
        const __m128i replace = _mm_cmpeq_epi16(_mm_subs_epu16(distance, p.limit), _mm_setzero_si128());
        // Computes ((sum + increment) mod 2^16 * multiplier) >> (16 + shift), with mulhi supplying
        // the >> 16.
        const __m128i mean =
            _mm_srl_epi16(_mm_mulhi_epu16(_mm_add_epi16(sum, p.increment), p.multiplier), p.shift);
        // Example with span 5, limit 10 and centre 10: a sum of 52 gives distance 2, so the result
        // is the mean 10; a sum of 80 gives distance 30, so the centre is kept.
        return _mm_blendv_epi8(centre, mean, replace);
    }
    static V Decide(V sum, V centre, const Params& p) {
        return {DecideOf8(sum.low, centre.low, p), DecideOf8(sum.high, centre.high, p)};
    }
};

// 16 sums of up to 32 bits in four registers, for spans past 257.
struct Sse41Lanes32 : Bytes16 {
    using Acc = std::uint32_t;
    // Lanes 0-3 are in part[0] through lanes 12-15 in part[3], held as 32-bit sums for spans 259
    // .. 541.
    struct V {
        __m128i part[4];
    };
    struct Params {
        __m128i span, limit;
        __m128 spanAsFloat;
    };

    static Params MakeParams(std::int32_t span, std::int32_t limit) {
        return {_mm_set1_epi32(span), _mm_set1_epi32(limit), _mm_set1_ps(static_cast<float>(span))};
    }
    static V Zero() {
        const __m128i z = _mm_setzero_si128();
        return {{z, z, z, z}};
    }
    // Each four-byte quarter is shifted down and zero-extended to four 32-bit lanes.
    static V Widen(__m128i b) {
        return {{_mm_cvtepu8_epi32(b), _mm_cvtepu8_epi32(_mm_srli_si128(b, 4)),
                 _mm_cvtepu8_epi32(_mm_srli_si128(b, 8)), _mm_cvtepu8_epi32(_mm_srli_si128(b, 12))}};
    }
    static __m128i Narrow(V v) {
        return _mm_packus_epi16(_mm_packus_epi32(v.part[0], v.part[1]),
                                _mm_packus_epi32(v.part[2], v.part[3]));
    }
    static V Load(const Acc* p) {
        V v;
        for (int i = 0; i < 4; ++i) v.part[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 4 * i));
        return v;
    }
    static void Store(Acc* p, V v) {
        for (int i = 0; i < 4; ++i) _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 4 * i), v.part[i]);
    }
    static V Add(V a, V b) {
        for (int i = 0; i < 4; ++i) a.part[i] = _mm_add_epi32(a.part[i], b.part[i]);
        return a;
    }
    static V Sub(V a, V b) {
        for (int i = 0; i < 4; ++i) a.part[i] = _mm_sub_epi32(a.part[i], b.part[i]);
        return a;
    }
    // Each register gets a two-step prefix and then adds the running total of the registers before
    // it, which is the previous register's lane 3 broadcast.
    static V Prefix(V x) {
        __m128i running = _mm_setzero_si128();
        for (int i = 0; i < 4; ++i) {
            __m128i y = x.part[i];
            y = _mm_add_epi32(y, _mm_slli_si128(y, 4));
            y = _mm_add_epi32(y, _mm_slli_si128(y, 8));
            y = _mm_add_epi32(y, running);
            running = _mm_shuffle_epi32(y, 0xFF);
            x.part[i] = y;
        }
        return x;
    }
    static V Last(V x) {
        const __m128i last = _mm_shuffle_epi32(x.part[3], 0xFF);
        return {{last, last, last, last}};
    }
    static V Decide(V sum, V centre, const Params& p) {
        V out;
        for (int i = 0; i < 4; ++i) {
            // The sum is at most 255 * 541 = 137955, so the signed 32-bit products and differences
            // stay in range.
            const __m128i distance =
                _mm_abs_epi32(_mm_sub_epi32(sum.part[i], _mm_mullo_epi32(centre.part[i], p.span)));
            const __m128i keep = _mm_cmpgt_epi32(distance, p.limit);
            // The sum is below 2^24 and so exact as a float; cvtt truncates toward zero, as
            // integer division does for a non-negative sum.
            const __m128i mean =
                _mm_cvttps_epi32(_mm_div_ps(_mm_cvtepi32_ps(sum.part[i]), p.spanAsFloat));
            out.part[i] = _mm_blendv_epi8(mean, centre.part[i], keep);
        }
        return out;
    }
};

}  // namespace

void FilterLinesSse41(std::uint8_t* dst, std::int32_t dstStep, std::int32_t dstLineStep,
                      const std::uint8_t* src, std::int32_t srcStep, std::int32_t srcLineStep,
                      std::int32_t lineLength, std::int32_t lineCount, std::int32_t span,
                      std::int32_t tol) {
    // FilterLinesX86 uses the 16-bit lanes for spans up to 257 and the 32-bit lanes beyond, and
    // sends every shape or span it does not vectorise to the reference pass.
    FilterLinesX86<Sse41Lanes16, Sse41Lanes32>(dst, dstStep, dstLineStep, src, srcStep,
                                               srcLineStep, lineLength, lineCount, span, tol);
}

}  // namespace harnox
