// The pass down the columns. Part of kernel.h; see there.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include "core/line_rule.h"
#include "core/x86/gather_scatter.h"
#include "core/x86/lanes.h"
#include "core/x86/rule.h"

namespace harnox::x86 {
namespace {

constexpr std::int32_t kColumnChunk = 2048;  // columns sharing one stack of running sums

// Lines are neighbouring columns (dstLineStep 1, srcLineStep S), worked row
// by row with one running sum per column.

// Interleaved rows are picked apart once, as they enter the window, into a
// ring of the last span + 1 rows; the centre and leaving rows come from there.
constexpr std::int32_t kRingBytes = 32768;

// A source row is asked for this many rows before it enters the windows.
// The source is often a file's pages that no cache holds yet, and the
// hardware's own prefetch stops at every page edge, which a column pass
// crosses on each row. Costs a few percent on a source already in cache,
// saves about a tenth of a command run on one that is not.
constexpr std::int32_t kPrefetchRows = 4;

template <class Lanes, int S>
std::int32_t ColumnChunkFor(std::int32_t span) {
    constexpr std::int32_t kGroup = Lanes::kGroup;
    if (S == 1) return kColumnChunk;
    constexpr std::int32_t kRingSamples = kRingBytes / sizeof(typename Lanes::Sample);
    const std::int32_t fit = kRingSamples / (span + 1) / kGroup * kGroup;
    return MinOf(kColumnChunk, fit);
}

template <class Lanes, int S, class Sample = typename Lanes::Sample>
void FilterColumnChunk(Sample* dst, std::int32_t dstStep, const Sample* src,
                       std::int32_t srcStep, std::int32_t rows, std::int32_t first,
                       std::int32_t columns, std::int32_t count, std::int32_t span,
                       const RuleParams<Lanes>& params) {
    using Acc = typename Lanes::Acc;
    using V = typename Lanes::V;
    constexpr std::int32_t kGroup = Lanes::kGroup;
    alignas(64) Acc sums[kColumnChunk];
    alignas(64) Sample ring[S == 1 ? kGroup : kRingBytes / sizeof(Sample)];
    const std::int32_t h = WindowHalf(span);
    const std::int32_t slots = span + 1;

    // Row k of the chunk as contiguous samples, group by group.
    auto rowSource = [&](std::int32_t k) -> const Sample* {
        if (S == 1) return src + static_cast<std::ptrdiff_t>(k) * srcStep + first;
        return ring + static_cast<std::ptrdiff_t>(k % slots) * columns;
    };
    auto enter = [&](std::int32_t k) {
        if (S == 1) return;
        const Sample* row = src + static_cast<std::ptrdiff_t>(k) * srcStep;
        Sample* slot = ring + static_cast<std::ptrdiff_t>(k % slots) * columns;
        for (std::int32_t g = 0; g < columns; g += kGroup)
            Lanes::StoreBytes(slot + g, GatherGroup<Lanes, S>(row, first + g, count));
    };
    auto group = [](const Sample* row, std::int32_t g) { return Lanes::LoadBytes(row + g); };
    auto dstRow = [&](std::int32_t k) {
        return dst + static_cast<std::ptrdiff_t>(k) * dstStep + first;
    };
    auto copyRow = [&](std::int32_t k) {
        const Sample* from = rowSource(k);
        Sample* to = dstRow(k);
        for (std::int32_t g = 0; g < columns; g += kGroup) Lanes::StoreBytes(to + g, group(from, g));
    };

    for (std::int32_t g = 0; g < columns; g += kGroup) Lanes::Store(sums + g, Lanes::Zero());
    for (std::int32_t k = 0; k < span; ++k) {
        enter(k);
        const Sample* row = rowSource(k);
        for (std::int32_t g = 0; g < columns; g += kGroup)
            Lanes::Store(sums + g, Lanes::Add(Lanes::Load(sums + g), Lanes::Widen(group(row, g))));
    }
    const LineRegions regions = RegionsOf(rows, span);
    for (std::int32_t k = 0; k < regions.middleBegin; ++k) copyRow(k);
    const RuleParams<Lanes> constants = params;
    for (std::int32_t c = regions.middleBegin; c < regions.middleEnd; ++c) {
        enter(c + h + 1);
        const Sample* centre = rowSource(c);
        const Sample* entering = rowSource(c + h + 1);
        const Sample* leaving = rowSource(c - h);
        Sample* out = dstRow(c);
        const std::int32_t later = c + h + 1 + kPrefetchRows;
        if (S == 1 && later < rows) {
            const Sample* row = src + static_cast<std::ptrdiff_t>(later) * srcStep + first;
            constexpr std::int32_t kCacheLine = 64 / static_cast<std::int32_t>(sizeof(Sample));
            for (std::int32_t g = 0; g < columns; g += kCacheLine)
                _mm_prefetch(reinterpret_cast<const char*>(row + g), _MM_HINT_T0);
        }
        for (std::int32_t g = 0; g < columns; g += kGroup) {
            const V sum = Lanes::Load(sums + g);
            const V result = Decide<Lanes>(sum, Lanes::Widen(group(centre, g)), constants);
            Lanes::StoreBytes(out + g, Lanes::Narrow(result));
            Lanes::Store(sums + g, Lanes::Sub(Lanes::Add(sum, Lanes::Widen(group(entering, g))),
                                              Lanes::Widen(group(leaving, g))));
        }
    }
    for (std::int32_t k = regions.middleEnd; k < rows; ++k) copyRow(k);
}

template <class Lanes, int S, class Sample = typename Lanes::Sample>
void FilterColumns(Sample* dst, std::int32_t dstStep, const Sample* src,
                   std::int32_t srcStep, std::int32_t rows, std::int32_t count,
                   std::int32_t span, std::int32_t limit) {
    constexpr std::int32_t kGroup = Lanes::kGroup;
    const RuleParams<Lanes> params = MakeParams<Lanes>(span, limit);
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

}  // namespace
}  // namespace harnox::x86
