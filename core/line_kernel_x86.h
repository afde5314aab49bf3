// The shape-aware line pass shared by the x86 kernels. Include it only from a
// kernel file, after defining the lane types Lanes16 and Lanes32 for that
// file's instruction set. Everything here has internal linkage, so code built
// with one set's flags never stands in for another's.
//
// A lane type handles kGroup samples at once (16 or 32) and provides:
//   Acc             the accumulator element (uint16_t or uint32_t)
//   Bytes           kGroup samples as bytes
//   V, Params       a vector of kGroup accumulators, and per-call constants
//   MakeParams(span, limit), Zero(),
//   LoadBytes(p), StoreBytes(p, Bytes), Gather(p, Step<S>), Scatter(p, Bytes, Step<S>),
//   Widen(Bytes), Narrow(V), Load(const Acc*), Store(Acc*, V), Add, Sub,
//   Prefix(V x): inclusive prefix sums of the group, Last(V x): its last lane
//                in every lane,
//   kPairs          whether the row pass works on pairs of samples (below),
//   Decide(sum, centre, params): the keep-or-mean decision.
// A lane type with kPairs also provides, for 2 * kGroup samples at a time:
//   PrefixOfPairs(p, carry, evens, odds): the running totals after p[0], p[1],
//                   ... (plus *carry) go, by parity, to odds[0], evens[0],
//                   odds[1], evens[1], ...; *carry becomes the last of them,
//   DecidePairs(sumLow, sumHigh, p, params): the decisions for the 2 * kGroup
//                   samples at p, the even ones taking sumLow and the odd ones
//                   sumHigh, as one Pair of bytes in their order,
//   StorePair(p, Pair), LowHalf(Pair), HighHalf(Pair): the Pair whole, or its
//                   first and second kGroup bytes.
// Gather(p, Step<S>) returns p[0], p[S], ... and reads no byte past
// p[kGroup * S - 1]; Scatter writes them back and changes no byte of p[0 ..
// kGroup * S - 1] other than the samples' own, though it may read those
// bytes and write them back unchanged.
//
// Results equal FilterLinesReference for every argument it accepts: the
// shapes below run vectorised for odd spans 3 .. kMaxVectorSpan and tol >= 0,
// and everything else (other steps, even spans, span 1, lines shorter than the
// span) goes to the reference pass itself.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/filter_lines.h"
#include "core/line_division.h"

namespace harnox {
namespace {

constexpr std::int32_t kColumnChunk = 2048; // columns sharing one stack of running sums
constexpr std::int32_t kRowSegment = 2048;  // row positions per stack of prefix sums

template <int S>
struct Step {};

inline std::int32_t MinOf(std::int32_t a, std::int32_t b) { return a < b ? a : b; }

inline std::int32_t ScalarDecide(std::int32_t sum, std::int32_t centre, std::int32_t span,
                                 std::int32_t limit) {
    const std::int32_t diff = sum - span * centre;
    const std::int32_t distance = diff < 0 ? -diff : diff;
    return distance > limit ? centre : sum / span;
}

// Samples p[0], p[S], ... p[15 S] in order. Reads p[0 .. 16 S - 1].
template <int S>
inline __m128i Gather16(const std::uint8_t* p);

template <>
inline __m128i Gather16<1>(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

template <>
inline __m128i Gather16<2>(const std::uint8_t* p) {
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    return _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
}

template <>
inline __m128i Gather16<3>(const std::uint8_t* p) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i fromA = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i fromB = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
    const __m128i fromC = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, fromA), _mm_shuffle_epi8(b, fromB)),
                        _mm_shuffle_epi8(c, fromC));
}

template <>
inline __m128i Gather16<4>(const std::uint8_t* p) {
    const __m128i low = _mm_set1_epi32(0xFF);
    auto part = [&](int i) {
        return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), low);
    };
    return _mm_packus_epi16(_mm_packus_epi32(part(0), part(1)), _mm_packus_epi32(part(2), part(3)));
}

// Writes the 16 samples to p[0], p[S], ... p[15 S]. The bytes between them are
// read and written back unchanged, so p[0 .. 16 S - 1] must be addressable.
template <int S>
inline void Scatter16(std::uint8_t* p, __m128i v);

template <>
inline void Scatter16<1>(std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

template <>
inline void Scatter16<2>(std::uint8_t* p, __m128i v) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i others = _mm_set1_epi16(static_cast<short>(0xFF00));
    const __m128i halves[2] = {_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)};
    for (int i = 0; i < 2; ++i) {
        __m128i* at = reinterpret_cast<__m128i*>(p + 16 * i);
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(at), others), halves[i]));
    }
}

template <>
inline void Scatter16<3>(std::uint8_t* p, __m128i v) {
    const __m128i spread[3] = {
        _mm_setr_epi8(0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5),
        _mm_setr_epi8(-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1),
        _mm_setr_epi8(-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1)};
    const __m128i mine[3] = {
        _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1),
        _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0),
        _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0)};
    for (int i = 0; i < 3; ++i) {
        __m128i* at = reinterpret_cast<__m128i*>(p + 16 * i);
        _mm_storeu_si128(at, _mm_blendv_epi8(_mm_loadu_si128(at), _mm_shuffle_epi8(v, spread[i]),
                                             mine[i]));
    }
}

template <>
inline void Scatter16<4>(std::uint8_t* p, __m128i v) {
    const __m128i others = _mm_set1_epi32(static_cast<int>(0xFFFFFF00u));
    const __m128i quarters[4] = {_mm_cvtepu8_epi32(v), _mm_cvtepu8_epi32(_mm_srli_si128(v, 4)),
                                 _mm_cvtepu8_epi32(_mm_srli_si128(v, 8)),
                                 _mm_cvtepu8_epi32(_mm_srli_si128(v, 12))};
    for (int i = 0; i < 4; ++i) {
        __m128i* at = reinterpret_cast<__m128i*>(p + 16 * i);
        _mm_storeu_si128(at,
                         _mm_or_si128(_mm_and_si128(_mm_loadu_si128(at), others), quarters[i]));
    }
}

// The byte side of lane types that take 16 samples at a time.
struct Bytes16 {
    static constexpr std::int32_t kGroup = 16;
    static constexpr bool kPairs = false;
    using Bytes = __m128i;
    static Bytes LoadBytes(const std::uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static void StoreBytes(std::uint8_t* p, Bytes b) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), b);
    }
    template <int S>
    static Bytes Gather(const std::uint8_t* p, Step<S>) { return Gather16<S>(p); }
    template <int S>
    static void Scatter(std::uint8_t* p, Bytes b, Step<S>) { Scatter16<S>(p, b); }
};

// Samples first .. first + kGroup - 1 of a row whose last sample is
// count - 1. The last group of an interleaved row would read past its final
// sample, so it is picked up one byte at a time.
template <class Lanes, int S>
inline typename Lanes::Bytes GatherGroup(const std::uint8_t* row, std::int32_t first,
                                         std::int32_t count) {
    constexpr std::int32_t kGroup = Lanes::kGroup;
    if (S == 1 || first + kGroup < count)
        return Lanes::Gather(row + static_cast<std::ptrdiff_t>(first) * S, Step<S>{});
    alignas(64) std::uint8_t picked[kGroup];
    for (std::int32_t k = 0; k < kGroup; ++k)
        picked[k] = row[static_cast<std::ptrdiff_t>(first + k) * S];
    return Lanes::LoadBytes(picked);
}

// ---- Pass down the columns: lines are neighbouring columns (dstLineStep 1,
// srcLineStep S), worked row by row with one running sum per column.

// Interleaved rows are picked apart once, as they enter the window, into a
// ring of the last span + 1 rows; the centre and leaving rows come from there.
constexpr std::int32_t kRingBytes = 32768;

template <class Lanes, int S>
std::int32_t ColumnChunkFor(std::int32_t span) {
    constexpr std::int32_t kGroup = Lanes::kGroup;
    if (S == 1) return kColumnChunk;
    const std::int32_t fit = kRingBytes / (span + 1) / kGroup * kGroup;
    return MinOf(kColumnChunk, fit);
}

template <class Lanes, int S>
void FilterColumnChunk(std::uint8_t* dst, std::int32_t dstStep, const std::uint8_t* src,
                       std::int32_t srcStep, std::int32_t rows, std::int32_t first,
                       std::int32_t columns, std::int32_t count, std::int32_t span,
                       const typename Lanes::Params& params) {
    using Acc = typename Lanes::Acc;
    using V = typename Lanes::V;
    constexpr std::int32_t kGroup = Lanes::kGroup;
    alignas(64) Acc sums[kColumnChunk];
    alignas(64) std::uint8_t ring[S == 1 ? kGroup : kRingBytes];
    const std::int32_t h = span / 2;
    const std::int32_t slots = span + 1;

    // Row k of the chunk as contiguous samples, group by group.
    auto rowSource = [&](std::int32_t k) -> const std::uint8_t* {
        if (S == 1) return src + static_cast<std::ptrdiff_t>(k) * srcStep + first;
        return ring + static_cast<std::ptrdiff_t>(k % slots) * columns;
    };
    auto enter = [&](std::int32_t k) {
        if (S == 1) return;
        const std::uint8_t* row = src + static_cast<std::ptrdiff_t>(k) * srcStep;
        std::uint8_t* slot = ring + static_cast<std::ptrdiff_t>(k % slots) * columns;
        for (std::int32_t g = 0; g < columns; g += kGroup)
            Lanes::StoreBytes(slot + g, GatherGroup<Lanes, S>(row, first + g, count));
    };
    auto group = [](const std::uint8_t* row, std::int32_t g) { return Lanes::LoadBytes(row + g); };
    auto dstRow = [&](std::int32_t k) {
        return dst + static_cast<std::ptrdiff_t>(k) * dstStep + first;
    };
    auto copyRow = [&](std::int32_t k) {
        const std::uint8_t* from = rowSource(k);
        std::uint8_t* to = dstRow(k);
        for (std::int32_t g = 0; g < columns; g += kGroup) Lanes::StoreBytes(to + g, group(from, g));
    };

    for (std::int32_t g = 0; g < columns; g += kGroup) Lanes::Store(sums + g, Lanes::Zero());
    for (std::int32_t k = 0; k < span; ++k) {
        enter(k);
        const std::uint8_t* row = rowSource(k);
        for (std::int32_t g = 0; g < columns; g += kGroup)
            Lanes::Store(sums + g, Lanes::Add(Lanes::Load(sums + g), Lanes::Widen(group(row, g))));
    }
    for (std::int32_t k = 0; k < h; ++k) copyRow(k);
    const typename Lanes::Params constants = params;
    for (std::int32_t c = h; c < rows - h - 1; ++c) {
        enter(c + h + 1);
        const std::uint8_t* centre = rowSource(c);
        const std::uint8_t* entering = rowSource(c + h + 1);
        const std::uint8_t* leaving = rowSource(c - h);
        std::uint8_t* out = dstRow(c);
        for (std::int32_t g = 0; g < columns; g += kGroup) {
            const V sum = Lanes::Load(sums + g);
            const V result = Lanes::Decide(sum, Lanes::Widen(group(centre, g)), constants);
            Lanes::StoreBytes(out + g, Lanes::Narrow(result));
            Lanes::Store(sums + g, Lanes::Sub(Lanes::Add(sum, Lanes::Widen(group(entering, g))),
                                              Lanes::Widen(group(leaving, g))));
        }
    }
    for (std::int32_t k = rows - h - 1; k < rows; ++k) copyRow(k);
}

template <class Lanes, int S>
void FilterColumns(std::uint8_t* dst, std::int32_t dstStep, const std::uint8_t* src,
                   std::int32_t srcStep, std::int32_t rows, std::int32_t count,
                   std::int32_t span, std::int32_t limit) {
    constexpr std::int32_t kGroup = Lanes::kGroup;
    const typename Lanes::Params params = Lanes::MakeParams(span, limit);
    const std::int32_t chunk = ColumnChunkFor<Lanes, S>(span);
    // Chunks are whole groups; a remainder below one group is redone as the
    // last full group of the row, which rewrites a few columns with the same
    // values.
    for (std::int32_t next = 0; next < count;) {
        std::int32_t columns = MinOf(chunk, count - next);
        std::int32_t first = next;
        if (columns < kGroup) {
            first = count - kGroup;
            columns = kGroup;
        } else {
            columns -= columns % kGroup;
        }
        FilterColumnChunk<Lanes, S>(dst, dstStep, src, srcStep, rows, first, columns, count, span,
                                    params);
        next = first + columns;
    }
}

// ---- Pass along the rows: srcStep 1, dstStep S. Window sums are differences
// of prefix sums; in 16-bit lanes these wrap, but the difference of two of
// them is the exact sum as long as the sum itself fits.

template <class Lanes, int S>
struct RowFilter {
    using Acc = typename Lanes::Acc;
    using V = typename Lanes::V;
    static constexpr std::int32_t kGroup = Lanes::kGroup;

    std::int32_t span;
    std::int32_t limit;
    std::int32_t length;
    typename Lanes::Params params;

    static std::uint8_t* At(std::uint8_t* d, std::int32_t k) {
        return d + static_cast<std::ptrdiff_t>(k) * S;
    }

    // Writes samples[0 .. count - 1] to positions first .. first + count - 1.
    void Put(std::uint8_t* d, std::int32_t first, const std::uint8_t* samples,
             std::int32_t count) const {
        // An interleaved store may cover S - 1 bytes past its last sample, so
        // the final sample of the line is never part of a vector store.
        const std::int32_t vectorCount = (S == 1 || first + count < length) ? count : count - 1;
        std::int32_t k = 0;
        if (vectorCount >= kGroup) {
            for (; k + kGroup <= vectorCount; k += kGroup)
                Lanes::Scatter(At(d, first + k), Lanes::LoadBytes(samples + k), Step<S>{});
            if (k < vectorCount)
                Lanes::Scatter(At(d, first + vectorCount - kGroup),
                               Lanes::LoadBytes(samples + vectorCount - kGroup), Step<S>{});
            k = vectorCount;
        }
        for (; k < count; ++k) *At(d, first + k) = samples[k];
    }

    void Copy(std::uint8_t* d, const std::uint8_t* s, std::int32_t from, std::int32_t to) const {
        Put(d, from, s + from, to - from);
    }

    // The filtered positions from .. to - 1, at most kRowSegment of them.
    void Middle(std::uint8_t* d, const std::uint8_t* s, std::int32_t from, std::int32_t to) const {
        if constexpr (Lanes::kPairs)
            MiddleByPairs(d, s, from, to);
        else
            MiddleByGroups(d, s, from, to);
    }

    // Window sums as differences of running totals, kGroup positions at a time.
    void MiddleByGroups(std::uint8_t* d, const std::uint8_t* s, std::int32_t from,
                        std::int32_t to) const {
        // Aligned, so that of the two loads of every window sum the one at
        // prefix + i is whole; the other and the stores cross cache lines.
        alignas(64) Acc prefix[kRowSegment + kMaxVectorSpan + 1 + kGroup];
        const std::int32_t h = span / 2;
        const std::uint8_t* window = s + from - h;  // first sample of the first window
        const std::int32_t samples = to - from + span - 1;
        prefix[0] = 0;
        V carry = Lanes::Zero();
        std::int32_t k = 0;
        for (; k + kGroup <= samples; k += kGroup) {
            const V x = Lanes::Prefix(Lanes::Widen(Lanes::LoadBytes(window + k)));
            Lanes::Store(prefix + 1 + k, Lanes::Add(x, carry));
            carry = Lanes::Add(carry, Lanes::Last(x));
        }
        if (k < samples) {
            // Fewer than kGroup samples remain; a scalar loop over them costs as
            // much as a fifth of a 1080p row, so they go through one more
            // vector step from a zero-padded copy. The totals it writes past
            // the last sample repeat the final one and are never read.
            alignas(64) std::uint8_t rest[kGroup] = {};
            std::memcpy(rest, window + k, static_cast<std::size_t>(samples - k));
            const V x = Lanes::Prefix(Lanes::Widen(Lanes::LoadBytes(rest)));
            Lanes::Store(prefix + 1 + k, Lanes::Add(x, carry));
        }

        auto sumAt = [&](std::int32_t i) {
            return Lanes::Sub(Lanes::Load(prefix + i + span), Lanes::Load(prefix + i));
        };
        // A local copy stays in registers; the vector stores above may alias
        // any member.
        const typename Lanes::Params constants = params;
        std::int32_t c = from;
        if (to - from >= kGroup) {
            auto group = [&](std::int32_t at) {
                const V centre = Lanes::Widen(Lanes::LoadBytes(s + at));
                const V out = Lanes::Decide(sumAt(at - from), centre, constants);
                Lanes::Scatter(At(d, at), Lanes::Narrow(out), Step<S>{});
            };
            for (; c + kGroup <= to; c += kGroup) group(c);
            // The last group is redone to end exactly at `to`, rewriting a
            // few positions with the same values.
            if (c < to) group(to - kGroup);
            c = to;
        }
        for (; c < to; ++c) {
            const std::int32_t i = c - from;
            const std::int32_t sum = static_cast<Acc>(prefix[i + span] - prefix[i]);
            *At(d, c) = static_cast<std::uint8_t>(ScalarDecide(sum, s[c], span, limit));
        }
    }

    // As Middle, for lane types that sum pairs of samples. With P[i] the total
    // of the first i samples of the first window, the totals are kept apart by
    // parity, evens[m] = P[2m] and odds[m] = P[2m + 1], as the pair sums give
    // them. Position i's window sum is P[i + span] - P[i], and span is odd, so
    // for 2 * kGroup neighbouring positions the even ones read one array at
    // the start and the other at the end, the odd ones the other way round;
    // each is a plain run of kGroup totals. The samples' own bytes split the
    // same way, as the low and high bytes of kGroup words, and the results
    // join again as one run of bytes: nothing needs reordering.
    void MiddleByPairs(std::uint8_t* d, const std::uint8_t* s, std::int32_t from,
                       std::int32_t to) const {
        constexpr std::int32_t kPair = 2 * kGroup;
        constexpr std::int32_t kTotals = (kRowSegment + kMaxVectorSpan) / 2 + kPair + 1;
        alignas(64) Acc evens[kTotals];
        alignas(64) Acc odds[kTotals];
        const std::int32_t h = span / 2;
        const std::uint8_t* window = s + from - h;  // first sample of the first window
        const std::int32_t samples = to - from + span - 1;
        evens[0] = 0;
        V carry = Lanes::Zero();
        std::int32_t k = 0;
        for (; k + kPair <= samples; k += kPair)
            Lanes::PrefixOfPairs(window + k, &carry, evens + 1 + k / 2, odds + k / 2);
        if (k < samples) {
            // The rest, from a zero-padded copy: the totals past the last
            // sample repeat the final one and are never read.
            alignas(64) std::uint8_t rest[kPair] = {};
            std::memcpy(rest, window + k, static_cast<std::size_t>(samples - k));
            Lanes::PrefixOfPairs(rest, &carry, evens + 1 + k / 2, odds + k / 2);
        }

        const typename Lanes::Params constants = params;
        const std::int32_t count = to - from;
        std::int32_t i = 0;
        if (count >= kPair) {
            // Positions first .. first + kPair - 1; `low` are first, first + 2, ...
            auto group = [&](std::int32_t first) {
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
                const auto out = Lanes::DecidePairs(sumLow, sumHigh, s + from + first, constants);
                if constexpr (S == 1) {
                    Lanes::StorePair(d + from + first, out);
                } else {
                    Lanes::Scatter(At(d, from + first), Lanes::LowHalf(out), Step<S>{});
                    Lanes::Scatter(At(d, from + first + kGroup), Lanes::HighHalf(out), Step<S>{});
                }
            };
            for (; i + kPair <= count; i += kPair) group(i);
            // The last group is redone to end exactly at `to`, rewriting a
            // few positions with the same values.
            if (i < count) group(count - kPair);
            i = count;
        }
        auto total = [&](std::int32_t j) -> std::int32_t {
            return (j & 1) ? odds[j >> 1] : evens[j >> 1];
        };
        for (; i < count; ++i) {
            const std::int32_t sum = static_cast<Acc>(total(i + span) - total(i));
            *At(d, from + i) =
                static_cast<std::uint8_t>(ScalarDecide(sum, s[from + i], span, limit));
        }
    }

    void Line(std::uint8_t* d, const std::uint8_t* s) const {
        const std::int32_t h = span / 2;
        const std::int32_t end = length - h - 1;  // one past the last filtered position
        Copy(d, s, 0, h);
        for (std::int32_t from = h; from < end; from += kRowSegment)
            Middle(d, s, from, MinOf(end, from + kRowSegment));
        Copy(d, s, end, length);
    }
};
template <class Lanes, int S>
void FilterRows(std::uint8_t* dst, std::int32_t dstLineStep, const std::uint8_t* src,
                std::int32_t srcLineStep, std::int32_t length, std::int32_t count,
                std::int32_t span, std::int32_t limit) {
    const RowFilter<Lanes, S> filter{span, limit, length, Lanes::MakeParams(span, limit)};
    for (std::int32_t n = 0; n < count; ++n)
        filter.Line(dst + static_cast<std::ptrdiff_t>(n) * dstLineStep,
                    src + static_cast<std::ptrdiff_t>(n) * srcLineStep);
}

template <class Lanes>
void FilterColumnsAnyStep(std::uint8_t* dst, std::int32_t dstStep, const std::uint8_t* src,
                          std::int32_t srcStep, std::int32_t srcLineStep, std::int32_t rows,
                          std::int32_t count, std::int32_t span, std::int32_t limit) {
    switch (srcLineStep) {
        case 1: return FilterColumns<Lanes, 1>(dst, dstStep, src, srcStep, rows, count, span, limit);
        case 2: return FilterColumns<Lanes, 2>(dst, dstStep, src, srcStep, rows, count, span, limit);
        case 3: return FilterColumns<Lanes, 3>(dst, dstStep, src, srcStep, rows, count, span, limit);
        default: return FilterColumns<Lanes, 4>(dst, dstStep, src, srcStep, rows, count, span, limit);
    }
}

template <class Lanes>
void FilterRowsAnyStep(std::uint8_t* dst, std::int32_t dstStep, std::int32_t dstLineStep,
                       const std::uint8_t* src, std::int32_t srcLineStep, std::int32_t length,
                       std::int32_t count, std::int32_t span, std::int32_t limit) {
    switch (dstStep) {
        case 1: return FilterRows<Lanes, 1>(dst, dstLineStep, src, srcLineStep, length, count, span, limit);
        case 2: return FilterRows<Lanes, 2>(dst, dstLineStep, src, srcLineStep, length, count, span, limit);
        case 3: return FilterRows<Lanes, 3>(dst, dstLineStep, src, srcLineStep, length, count, span, limit);
        default: return FilterRows<Lanes, 4>(dst, dstLineStep, src, srcLineStep, length, count, span, limit);
    }
}

// Lines are neighbouring columns: samples of line n sit at n * srcLineStep
// within a row, and the destination lines are neighbouring bytes whose rows
// do not overlap, so the order of the writes does not matter.
inline bool IsColumnShape(std::int32_t dstStep, std::int32_t dstLineStep,
                          std::int32_t srcLineStep, std::int32_t lineCount, std::int32_t group) {
    return dstLineStep == 1 && srcLineStep >= 1 && srcLineStep <= 4 && lineCount >= group &&
           (dstStep >= lineCount || dstStep <= -lineCount);
}

// Lines are rows: contiguous source samples, destination samples 1 to 4
// bytes apart. Lines are finished one after another, as in the reference.
inline bool IsRowShape(std::int32_t dstStep, std::int32_t srcStep) {
    return srcStep == 1 && dstStep >= 1 && dstStep <= 4;
}

template <class Lanes16, class Lanes32>
void FilterLinesX86(std::uint8_t* dst, std::int32_t dstStep, std::int32_t dstLineStep,
                    const std::uint8_t* src, std::int32_t srcStep, std::int32_t srcLineStep,
                    std::int32_t lineLength, std::int32_t lineCount, std::int32_t span,
                    std::int32_t tol) {
    static_assert(Lanes16::kGroup == Lanes32::kGroup, "both lane types take the same groups");
    if (lineCount <= 0) return;
    const bool vectorSpan = span >= 3 && span <= kMaxVectorSpan && span % 2 == 1 && tol >= 0 &&
                            lineLength >= span;
    const bool columns =
        IsColumnShape(dstStep, dstLineStep, srcLineStep, lineCount, Lanes16::kGroup);
    if (!vectorSpan || !(columns || IsRowShape(dstStep, srcStep))) {
        FilterLinesReference(dst, dstStep, dstLineStep, src, srcStep, srcLineStep, lineLength,
                             lineCount, span, tol);
        return;
    }
    // Every |sum - span * e| is at most 255 * span, so a larger limit changes
    // nothing and the clamped one fits the lanes.
    const std::int64_t wide = static_cast<std::int64_t>(span) * tol;
    const std::int32_t limit = static_cast<std::int32_t>(wide < 255 * span ? wide : 255 * span);
    const bool narrow = span <= kMaxSpan16;
    if (columns) {
        if (narrow)
            FilterColumnsAnyStep<Lanes16>(dst, dstStep, src, srcStep, srcLineStep, lineLength,
                                          lineCount, span, limit);
        else
            FilterColumnsAnyStep<Lanes32>(dst, dstStep, src, srcStep, srcLineStep, lineLength,
                                          lineCount, span, limit);
    } else {
        if (narrow)
            FilterRowsAnyStep<Lanes16>(dst, dstStep, dstLineStep, src, srcLineStep, lineLength,
                                       lineCount, span, limit);
        else
            FilterRowsAnyStep<Lanes32>(dst, dstStep, dstLineStep, src, srcLineStep, lineLength,
                                       lineCount, span, limit);
    }
}

}  // namespace
}  // namespace harnox
