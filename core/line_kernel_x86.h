// The shape-aware line pass shared by the x86 kernels. Include it only from a
// kernel file, after defining the lane types Lanes16 and Lanes32 for that
// file's instruction set. Everything here has internal linkage, so code built
// with one set's flags never stands in for another's.
//
// A lane type handles 16 samples at once and provides:
//   Acc             the accumulator element (uint16_t or uint32_t)
//   V, Params       a vector of 16 accumulators, and per-call constants
//   MakeParams(span, limit), Zero(), FromBytes(__m128i), ToBytes(V),
//   Load(const Acc*), Store(Acc*, V), Add, Sub,
//   Prefix(V x, V* carry): inclusive prefix sums plus *carry; *carry becomes
//                          the last of them in every lane,
//   Decide(sum, centre, params): the keep-or-mean decision.
//
// Results equal FilterLinesReference for every argument it accepts: the
// shapes below run vectorised for odd spans 3 .. kMaxVectorSpan and tol >= 0,
// and everything else (other steps, even spans, span 1, lines shorter than the
// span) goes to the reference pass itself.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "core/filter_lines.h"
#include "core/line_division.h"

namespace harnox {
namespace {

constexpr std::int32_t kGroup = 16;        // samples per vector step
constexpr std::int32_t kColumnChunk = 512;  // columns sharing one stack of running sums
constexpr std::int32_t kRowSegment = 2048;  // row positions per stack of prefix sums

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

// Samples first .. first + 15 of a row whose last sample is count - 1. The
// last group of an interleaved row would read past its final sample, so it is
// picked up one byte at a time.
template <int S>
inline __m128i GatherGroup(const std::uint8_t* row, std::int32_t first, std::int32_t count) {
    if (S == 1 || first + kGroup < count)
        return Gather16<S>(row + static_cast<std::ptrdiff_t>(first) * S);
    alignas(16) std::uint8_t picked[kGroup];
    for (std::int32_t k = 0; k < kGroup; ++k)
        picked[k] = row[static_cast<std::ptrdiff_t>(first + k) * S];
    return _mm_load_si128(reinterpret_cast<const __m128i*>(picked));
}

// ---- Pass down the columns: lines are neighbouring columns (dstLineStep 1,
// srcLineStep S), worked row by row with one running sum per column.

// Interleaved rows are picked apart once, as they enter the window, into a
// ring of the last span + 1 rows; the centre and leaving rows come from there.
constexpr std::int32_t kRingBytes = 32768;

template <int S>
std::int32_t ColumnChunkFor(std::int32_t span) {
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
    alignas(32) Acc sums[kColumnChunk];
    alignas(16) std::uint8_t ring[S == 1 ? kGroup : kRingBytes];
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
            _mm_storeu_si128(reinterpret_cast<__m128i*>(slot + g),
                             GatherGroup<S>(row, first + g, count));
    };
    auto group = [](const std::uint8_t* row, std::int32_t g) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + g));
    };
    auto dstRow = [&](std::int32_t k) {
        return dst + static_cast<std::ptrdiff_t>(k) * dstStep + first;
    };
    auto copyRow = [&](std::int32_t k) {
        const std::uint8_t* from = rowSource(k);
        std::uint8_t* to = dstRow(k);
        for (std::int32_t g = 0; g < columns; g += kGroup)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + g), group(from, g));
    };

    for (std::int32_t g = 0; g < columns; g += kGroup) Lanes::Store(sums + g, Lanes::Zero());
    for (std::int32_t k = 0; k < span; ++k) {
        enter(k);
        const std::uint8_t* row = rowSource(k);
        for (std::int32_t g = 0; g < columns; g += kGroup)
            Lanes::Store(sums + g, Lanes::Add(Lanes::Load(sums + g), Lanes::FromBytes(group(row, g))));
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
            const V result = Lanes::Decide(sum, Lanes::FromBytes(group(centre, g)), constants);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + g), Lanes::ToBytes(result));
            Lanes::Store(sums + g, Lanes::Sub(Lanes::Add(sum, Lanes::FromBytes(group(entering, g))),
                                              Lanes::FromBytes(group(leaving, g))));
        }
    }
    for (std::int32_t k = rows - h - 1; k < rows; ++k) copyRow(k);
}

template <class Lanes, int S>
void FilterColumns(std::uint8_t* dst, std::int32_t dstStep, const std::uint8_t* src,
                   std::int32_t srcStep, std::int32_t rows, std::int32_t count,
                   std::int32_t span, std::int32_t limit) {
    const typename Lanes::Params params = Lanes::MakeParams(span, limit);
    const std::int32_t chunk = ColumnChunkFor<S>(span);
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

    std::int32_t span;
    std::int32_t limit;
    std::int32_t length;
    typename Lanes::Params params;

    static std::uint8_t* At(std::uint8_t* d, std::int32_t k) {
        return d + static_cast<std::ptrdiff_t>(k) * S;
    }

    // Groups of positions [from, to) may be written with vector stores; the
    // last group is redone to end exactly at `to`.
    template <class Group>
    static std::int32_t ForGroups(std::int32_t from, std::int32_t to, Group group) {
        if (to - from < kGroup) return from;
        for (std::int32_t k = from; k + kGroup <= to; k += kGroup) group(k);
        if ((to - from) % kGroup != 0) group(to - kGroup);
        return to;
    }

    void Copy(std::uint8_t* d, const std::uint8_t* s, std::int32_t from, std::int32_t to) const {
        // An interleaved store covers S - 1 bytes past its last sample, so the
        // final sample of the line is never part of a vector store.
        const std::int32_t vectorEnd = (S == 1 || to < length) ? to : to - 1;
        const std::int32_t done = ForGroups(from, vectorEnd, [&](std::int32_t k) {
            Scatter16<S>(At(d, k), _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + k)));
        });
        for (std::int32_t k = done; k < to; ++k) *At(d, k) = s[k];
    }

    void Middle(std::uint8_t* d, const std::uint8_t* s, std::int32_t from, std::int32_t to) const {
        alignas(32) Acc prefix[kRowSegment + kMaxVectorSpan + 1 + kGroup];
        const std::int32_t h = span / 2;
        const std::uint8_t* window = s + from - h;  // first sample of the first window
        const std::int32_t samples = to - from + span - 1;
        prefix[0] = 0;
        V carry = Lanes::Zero();
        std::int32_t k = 0;
        for (; k + kGroup <= samples; k += kGroup) {
            const V x = Lanes::FromBytes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(window + k)));
            Lanes::Store(prefix + 1 + k, Lanes::Prefix(x, &carry));
        }
        for (; k < samples; ++k) prefix[k + 1] = static_cast<Acc>(prefix[k] + window[k]);

        auto sumAt = [&](std::int32_t i) {
            return Lanes::Sub(Lanes::Load(prefix + i + span), Lanes::Load(prefix + i));
        };
        // A local copy stays in registers; the vector stores above may alias
        // any member.
        const typename Lanes::Params constants = params;
        const std::int32_t done = ForGroups(from, to, [&](std::int32_t c) {
            const __m128i centre = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + c));
            const V out = Lanes::Decide(sumAt(c - from), Lanes::FromBytes(centre), constants);
            Scatter16<S>(At(d, c), Lanes::ToBytes(out));
        });
        for (std::int32_t c = done; c < to; ++c) {
            const std::int32_t i = c - from;
            const std::int32_t sum = static_cast<Acc>(prefix[i + span] - prefix[i]);
            *At(d, c) = static_cast<std::uint8_t>(ScalarDecide(sum, s[c], span, limit));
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
                          std::int32_t srcLineStep, std::int32_t lineCount) {
    return dstLineStep == 1 && srcLineStep >= 1 && srcLineStep <= 4 && lineCount >= kGroup &&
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
    if (lineCount <= 0) return;
    const bool vectorSpan = span >= 3 && span <= kMaxVectorSpan && span % 2 == 1 && tol >= 0 &&
                            lineLength >= span;
    const bool columns = IsColumnShape(dstStep, dstLineStep, srcLineStep, lineCount);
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
