// The pass along the rows. Part of kernel.h; see there.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/line_division.h"
#include "core/line_rule.h"
#include "core/x86/lanes.h"
#include "core/x86/rule.h"

namespace harnox::x86 {
namespace {

constexpr std::int32_t kRowSegment = 2048;  // row positions per stack of prefix sums

// Lines are rows: srcStep 1, dstStep S. Window sums are differences of
// prefix sums; in 16-bit lanes these wrap, but the difference of two of them
// is the exact sum as long as the sum itself fits. Short windows are summed
// straight from the samples instead: for them that costs fewer instructions
// than the prefix sums, and it needs neither their stack nor a second pass.

// Calls f(std::integral_constant<std::int32_t, h>{}) for h = 1 .. kMax given
// at run time, so that each window half gets its own code.
template <std::int32_t kMax, class F>
HARNOX_LANES_INLINE void WithHalf(std::int32_t h, F f) {
    if constexpr (kMax > 1)
        if (h < kMax) return WithHalf<kMax - 1>(h, f);
    f(std::integral_constant<std::int32_t, kMax>{});
}

// The running totals of 2 * kGroup samples at p, for lane types that sum
// pairs: one prefix over kGroup lanes of pair sums covers them all. The
// totals after p[0], p[1], ... (plus *carry) go, by parity, to odds[0],
// evens[0], odds[1], evens[1], ...: the total after an odd sample is the
// pairs' prefix, after an even one that minus the odd sample that follows.
// *carry becomes the last of them.
template <class Lanes>
HARNOX_LANES_INLINE void PrefixOfPairs(const typename Lanes::Sample* p, typename Lanes::V* carry,
                                       typename Lanes::Acc* evens, typename Lanes::Acc* odds) {
    using Ops = typename Lanes::Ops;
    using Reg = typename Lanes::Reg;
    const typename Lanes::V words = Lanes::Load(reinterpret_cast<const typename Lanes::Acc*>(p));
    const typename Lanes::V pairs = Lanes::Each([](Reg w) { return Ops::PairSums(w); }, words);
    const typename Lanes::V odd = Lanes::Each([](Reg w) { return Ops::OddSamples(w); }, words);
    const typename Lanes::V afterOdd = Lanes::Add(*carry, Lanes::Prefix(pairs));
    Lanes::Store(evens, afterOdd);
    Lanes::Store(odds, Lanes::Sub(afterOdd, odd));
    *carry = Lanes::Last(afterOdd);
}

template <class Lanes, int S>
struct RowFilter {
    using Sample = typename Lanes::Sample;
    using Acc = typename Lanes::Acc;
    using V = typename Lanes::V;
    static constexpr std::int32_t kGroup = Lanes::kGroup;

    std::int32_t span;
    std::int32_t limit;
    std::int32_t length;
    RuleParams<Lanes> params;

    static Sample* At(Sample* d, std::int32_t k) {
        return d + static_cast<std::ptrdiff_t>(k) * S;
    }

    // Writes samples[0 .. count - 1] to positions first .. first + count - 1.
    void Put(Sample* d, std::int32_t first, const Sample* samples,
             std::int32_t count) const {
        // An interleaved store may cover S - 1 bytes past its last sample, so
        // the final sample of the line is never part of a vector store.
        const std::int32_t vectorCount = (S == 1 || first + count < length) ? count : count - 1;
        std::int32_t k = 0;
        if (vectorCount >= kGroup) {
            EveryGroup(0, vectorCount, kGroup, [&](std::int32_t at) HARNOX_LAMBDA_INLINE {
                Lanes::Scatter(At(d, first + at), Lanes::LoadBytes(samples + at), Step<S>{});
            });
            k = vectorCount;
        }
        for (; k < count; ++k) *At(d, first + k) = samples[k];
    }

    void Copy(Sample* d, const Sample* s, std::int32_t from, std::int32_t to) const {
        Put(d, from, s + from, to - from);
    }

    // The filtered positions from .. to - 1, at most kRowSegment of them.
    void Middle(Sample* d, const Sample* s, std::int32_t from, std::int32_t to) const {
        if constexpr (kPairs<Lanes>)
            MiddleByPairs(d, s, from, to);
        else
            MiddleByGroups(d, s, from, to);
    }

    // Whether Line sums the windows straight from the samples.
    bool Direct(const LineRegions& regions) const {
        if constexpr (kPairs<Lanes>)
            return span <= Lanes::kMaxDirectSpan &&
                   regions.middleEnd - regions.middleBegin >= 2 * kGroup;
        else
            return false;
    }

    // Calls take(bytes, k) for the samples that the windows of positions
    // from .. to - 1 cover, kBlock at a time: bytes holds those from the k-th
    // on, counted from the first window's first sample. A block past the last
    // sample is zero-padded, so the totals made of it repeat the final one
    // and are never read.
    template <std::int32_t kBlock, class Take>
    HARNOX_LANES_INLINE void EveryWindowBlock(const Sample* s, std::int32_t from,
                                              std::int32_t to, Take take) const {
        EveryBlock<kBlock>(s + from - WindowHalf(span), to - from + span - 1, take);
    }

    // The window sums of the 2 * kGroup positions from p on, for lane types
    // that sum pairs, added up straight from the samples: evenSums for p[0],
    // p[2], ... (the first samples of the lanes at p), oddSums for p[1], p[3], ...
    // The window of p[2m] is h pairs and the sample after them; that of
    // p[2m + 1] is the same without its first sample and with the next one.
    // Reads p[-h .. 2 * kGroup + h - 1].
    template <std::int32_t h>
    static HARNOX_LANES_INLINE void DirectSums(const Sample* p, V* evenSums, V* oddSums) {
        using Ops = typename Lanes::Ops;
        using Reg = typename Lanes::Reg;
        auto words = [p](std::int32_t at) {
            return Lanes::Load(reinterpret_cast<const Acc*>(p + at));
        };
        auto pairs = [](const V& w) {
            return Lanes::Each([](Reg r) { return Ops::PairSums(r); }, w);
        };
        auto low = [](const V& w) { return Lanes::Each([](Reg r) { return Ops::EvenSamples(r); }, w); };
        auto high = [](const V& w) {
            return Lanes::Each([](Reg r) { return Ops::OddSamples(r); }, w);
        };
        const V first = words(-h);
        const V last = words(h);
        V sum = Lanes::Add(pairs(first), low(last));
        for (std::int32_t at = 2 - h; at < h; at += 2) sum = Lanes::Add(sum, pairs(words(at)));
        *evenSums = sum;
        *oddSums = Lanes::Add(Lanes::Sub(sum, low(first)), high(last));
    }

    // The filtered positions from .. to - 1, at least 2 * kGroup of them, with
    // windows of 2 * h + 1 samples summed as DirectSums does.
    template <std::int32_t h>
    void MiddleDirect(Sample* d, const Sample* s, std::int32_t from,
                      std::int32_t to) const {
        const RuleParams<Lanes> constants = params;
        EveryGroup(from, to, 2 * kGroup, [&](std::int32_t first) HARNOX_LAMBDA_INLINE {
            V even, odd;
            DirectSums<h>(s + first, &even, &odd);
            PutPairs(d, first, DecidePairs<Lanes>(even, odd, s + first, constants));
        });
    }

    // Writes the 2 * kGroup results of DecidePairs to positions first on.
    HARNOX_LANES_INLINE void PutPairs(Sample* d, std::int32_t first, const V& out) const {
        if constexpr (S == 1) {
            Lanes::Store(reinterpret_cast<Acc*>(d + first), out);
        } else {
            Lanes::Scatter(At(d, first), Lanes::LowHalf(out), Step<S>{});
            Lanes::Scatter(At(d, first + kGroup), Lanes::HighHalf(out), Step<S>{});
        }
    }

    // Window sums as differences of running totals, kGroup positions at a time.
    void MiddleByGroups(Sample* d, const Sample* s, std::int32_t from,
                        std::int32_t to) const {
        // Aligned, so that of the two loads of every window sum the one at
        // prefix + i is whole; the other and the stores cross cache lines.
        alignas(64) Acc prefix[kRowSegment + kMaxVectorSpan + 1 + kGroup];
        prefix[0] = 0;
        V carry = Lanes::Zero();
        EveryWindowBlock<kGroup>(s, from, to, [&](const Sample* bytes, std::int32_t k)
                                                  HARNOX_LAMBDA_INLINE {
            const V x = Lanes::Prefix(Lanes::Widen(Lanes::LoadBytes(bytes)));
            Lanes::Store(prefix + 1 + k, Lanes::Add(x, carry));
            carry = Lanes::Add(carry, Lanes::Last(x));
        });

        auto sumAt = [&](std::int32_t i) {
            return Lanes::Sub(Lanes::Load(prefix + i + span), Lanes::Load(prefix + i));
        };
        // A local copy stays in registers; the vector stores above may alias
        // any member.
        const RuleParams<Lanes> constants = params;
        std::int32_t c = from;
        if (to - from >= kGroup) {
            EveryGroup(from, to, kGroup, [&](std::int32_t at) HARNOX_LAMBDA_INLINE {
                const V centre = Lanes::Widen(Lanes::LoadBytes(s + at));
                const V out = Decide<Lanes>(sumAt(at - from), centre, constants);
                Lanes::Scatter(At(d, at), Lanes::Narrow(out), Step<S>{});
            });
            c = to;
        }
        ScalarTail(d, s, from, c - from, to - from,
                   [&](std::int32_t j) -> std::int32_t { return prefix[j]; });
    }

    // As Middle, for lane types that sum pairs of samples. With P[i] the total
    // of the first i samples of the first window, the totals are kept apart by
    // parity, evens[m] = P[2m] and odds[m] = P[2m + 1], as the pair sums give
    // them. Position i's window sum is P[i + span] - P[i], and span is odd, so
    // for 2 * kGroup neighbouring positions the even ones read one array at
    // the start and the other at the end, the odd ones the other way round;
    // each is a plain run of kGroup totals. The samples themselves split the
    // same way, as the first and second samples of kGroup lanes, and the
    // results join again as one run of samples: nothing needs reordering.
    void MiddleByPairs(Sample* d, const Sample* s, std::int32_t from,
                       std::int32_t to) const {
        constexpr std::int32_t kPair = 2 * kGroup;
        constexpr std::int32_t kTotals = (kRowSegment + kMaxVectorSpan) / 2 + kPair + 1;
        alignas(64) Acc evens[kTotals];
        alignas(64) Acc odds[kTotals];
        evens[0] = 0;
        V carry = Lanes::Zero();
        EveryWindowBlock<kPair>(s, from, to, [&](const Sample* bytes, std::int32_t k)
                                                 HARNOX_LAMBDA_INLINE {
            PrefixOfPairs<Lanes>(bytes, &carry, evens + 1 + k / 2, odds + k / 2);
        });
        const std::int32_t h = WindowHalf(span);

        const RuleParams<Lanes> constants = params;
        const std::int32_t count = to - from;
        std::int32_t i = 0;
        if (count >= kPair) {
            // Positions first .. first + kPair - 1; `low` are first, first + 2, ...
            EveryGroup(0, count, kPair, [&](std::int32_t first) HARNOX_LAMBDA_INLINE {
                const std::int32_t a = first >> 1;
                const bool even = (first & 1) == 0;
                // Even i = 2m: P[i] = evens[m], P[i + span] = odds[m + h].
                // Odd i = 2m + 1: P[i] = odds[m], P[i + span] = evens[m + h + 1].
                const Acc* lowStart = even ? evens + a : odds + a;
                const Acc* lowEnd = even ? odds + a + h : evens + a + h + 1;
                const Acc* highStart = even ? odds + a : evens + a + 1;
                const Acc* highEnd = even ? evens + a + h + 1 : odds + a + 1 + h;
                const V sumLow = Lanes::Sub(Lanes::Load(lowEnd), Lanes::Load(lowStart));
                const V sumHigh = Lanes::Sub(Lanes::Load(highEnd), Lanes::Load(highStart));
                const V out = DecidePairs<Lanes>(sumLow, sumHigh, s + from + first, constants);
                PutPairs(d, from + first, out);
            });
            i = count;
        }
        ScalarTail(d, s, from, i, count, [&](std::int32_t j) -> std::int32_t {
            return (j & 1) ? odds[j >> 1] : evens[j >> 1];
        });
    }

    // Positions from + i for i in first .. count - 1, one at a time, where
    // total(j) is the total of the first j samples of the first window.
    template <class Total>
    void ScalarTail(Sample* d, const Sample* s, std::int32_t from, std::int32_t first,
                    std::int32_t count, Total total) const {
        for (std::int32_t i = first; i < count; ++i) {
            const std::int32_t sum = static_cast<Acc>(total(i + span) - total(i));
            *At(d, from + i) = static_cast<Sample>(KeepOrMean(sum, s[from + i], span, limit));
        }
    }

    void Line(Sample* d, const Sample* s) const {
        const LineRegions regions = RegionsOf(length, span);
        Copy(d, s, 0, regions.middleBegin);
        if (Direct(regions)) {
            if constexpr (kPairs<Lanes>)
                WithHalf<WindowHalf(Lanes::kMaxDirectSpan)>(
                    WindowHalf(span), [&](auto half) HARNOX_LAMBDA_INLINE {
                        MiddleDirect<decltype(half)::value>(d, s, regions.middleBegin,
                                                            regions.middleEnd);
                    });
        } else {
            for (std::int32_t from = regions.middleBegin; from < regions.middleEnd;
                 from += kRowSegment)
                Middle(d, s, from, MinOf(regions.middleEnd, from + kRowSegment));
        }
        Copy(d, s, regions.middleEnd, length);
    }
};


template <class Lanes, int S, class Sample = typename Lanes::Sample>
void FilterRows(Sample* dst, std::int32_t dstLineStep, const Sample* src,
                std::int32_t srcLineStep, std::int32_t length, std::int32_t count,
                std::int32_t span, std::int32_t limit) {
    const RowFilter<Lanes, S> filter{span, limit, length, MakeParams<Lanes>(span, limit)};
    for (std::int32_t n = 0; n < count; ++n)
        filter.Line(dst + static_cast<std::ptrdiff_t>(n) * dstLineStep,
                    src + static_cast<std::ptrdiff_t>(n) * srcLineStep);
}

}  // namespace
}  // namespace harnox::x86
