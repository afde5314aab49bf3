// The x86 line kernels' shared template: Kernel<Isa> for an instruction set
// Isa that supplies two lane types, Isa::Lanes16 for spans up to kMaxSpan16
// and Isa::Lanes32 beyond, each taking the same kGroup samples at a time.
//
// An instruction-set file (sse41.cpp, avx2.cpp, avx512.cpp) includes this
// header, which includes the rest in order:
//   lanes.h           what a lane type provides, its sums, the group loop;
//   rule.h            the keep-or-mean rule over the lane primitives;
//   gather_scatter.h  16 interleaved samples in and out of one register;
//   column_pass.h     the pass down neighbouring columns;
//   row_pass.h        the pass along rows;
//   kernel.h          (here) the shape dispatch;
// then defines its primitives (Ops types) and lane types, and the Isa struct
// naming them, and instantiates Kernel<Isa> (see kernels.h). Everything here
// but Kernel has internal linkage, so code built with one set's flags never
// stands in for another's.
//
// Results equal FilterLinesReference for every argument it accepts: the
// shapes below run vectorised for odd spans 3 .. kMaxVectorSpan and tol >= 0,
// and everything else (other steps, even spans, span 1, lines shorter than the
// span) goes to the reference pass itself.
#pragma once

#include <cstdint>

#include "core/filter_lines.h"
#include "core/line_division.h"
#include "core/line_rule.h"
#include "core/x86/lanes.h"
#include "core/x86/rule.h"
#include "core/x86/gather_scatter.h"
#include "core/x86/column_pass.h"
#include "core/x86/row_pass.h"
#include "core/x86/kernels.h"

namespace harnox::x86 {
namespace {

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

}  // namespace

template <class Isa>
void Kernel(const LineBatch& lines, LineWindow window) {
    using Lanes16 = typename Isa::Lanes16;
    using Lanes32 = typename Isa::Lanes32;
    static_assert(Lanes16::kGroup == Lanes32::kGroup, "both lane types take the same groups");
    std::uint8_t* const dst = lines.dst.base;
    const std::uint8_t* const src = lines.src.base;
    const std::int32_t dstStep = lines.dst.step, dstLineStep = lines.dst.lineStep;
    const std::int32_t srcStep = lines.src.step, srcLineStep = lines.src.lineStep;
    const std::int32_t lineLength = lines.length, lineCount = lines.count;
    const std::int32_t span = window.span, tol = window.tol;
    if (lineCount <= 0) return;
    const bool vectorSpan = span >= 3 && span <= kMaxVectorSpan && span % 2 == 1 && tol >= 0 &&
                            lineLength >= span;
    const bool columns =
        IsColumnShape(dstStep, dstLineStep, srcLineStep, lineCount, Lanes16::kGroup);
    if (!vectorSpan || !(columns || IsRowShape(dstStep, srcStep))) {
        FilterLinesReference(lines, window);
        return;
    }
    const std::int32_t limit = ReplaceLimit(span, tol, window.bits);
    const bool narrow = span <= kMaxSpan16;
    if (columns) {
        WithStep(srcLineStep, [&](auto step) {
            constexpr int S = decltype(step)::kStep;
            if (narrow)
                FilterColumns<Lanes16, S>(dst, dstStep, src, srcStep, lineLength, lineCount, span,
                                          limit);
            else
                FilterColumns<Lanes32, S>(dst, dstStep, src, srcStep, lineLength, lineCount, span,
                                          limit);
        });
    } else {
        WithStep(dstStep, [&](auto step) {
            constexpr int S = decltype(step)::kStep;
            if (narrow)
                FilterRows<Lanes16, S>(dst, dstLineStep, src, srcLineStep, lineLength, lineCount,
                                       span, limit);
            else
                FilterRows<Lanes32, S>(dst, dstLineStep, src, srcLineStep, lineLength, lineCount,
                                       span, limit);
        });
    }
}

}  // namespace harnox::x86
