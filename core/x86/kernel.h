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
// span) goes to the reference pass itself. WideKernel<Isa> is the same
// template over 16-bit samples in Isa::WideLanes (32-bit sums), vectorised up
// to kMaxWideVectorSpan and equal to FilterWideLinesReference; it divides
// through floats (ByReciprocal, rule.h) where the span allows.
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

namespace {

// The shape dispatch for either sample size. runIn(pass) calls pass with the
// LanesTag of the lane type that suits the span; group is its kGroup.
template <class Sample, class Reference, class RunIn>
void FilterLinesIn(const LineBatchOf<Sample>& lines, LineWindow window, std::int32_t maxSpan,
                   std::int32_t group, Reference reference, RunIn runIn) {
    const std::int32_t dstStep = lines.dst.step, dstLineStep = lines.dst.lineStep;
    const std::int32_t srcStep = lines.src.step, srcLineStep = lines.src.lineStep;
    const std::int32_t lineLength = lines.length, lineCount = lines.count;
    const std::int32_t span = window.span, tol = window.tol;
    if (lineCount <= 0) return;
    const bool vectorSpan =
        span >= 3 && span <= maxSpan && span % 2 == 1 && tol >= 0 && lineLength >= span;
    const bool columns = IsColumnShape(dstStep, dstLineStep, srcLineStep, lineCount, group);
    if (!vectorSpan || !(columns || IsRowShape(dstStep, srcStep))) {
        reference(lines, window);
        return;
    }
    const std::int32_t limit = ReplaceLimit<Sample>(span, tol, window.bits);
    Sample* const dst = lines.dst.base;
    const Sample* const src = lines.src.base;
    if (columns) {
        WithStep(srcLineStep, [&](auto step) {
            constexpr int S = decltype(step)::kStep;
            runIn([&](auto lanes) {
                using Lanes = typename decltype(lanes)::type;
                FilterColumns<Lanes, S>(dst, dstStep, src, srcStep, lineLength, lineCount, span,
                                        limit);
            });
        });
    } else {
        WithStep(dstStep, [&](auto step) {
            constexpr int S = decltype(step)::kStep;
            runIn([&](auto lanes) {
                using Lanes = typename decltype(lanes)::type;
                FilterRows<Lanes, S>(dst, dstLineStep, src, srcLineStep, lineLength, lineCount,
                                     span, limit);
            });
        });
    }
}

template <class T>
struct LanesTag {
    using type = T;
};

}  // namespace

template <class Isa>
void Kernel(const LineBatch& lines, LineWindow window) {
    using Lanes16 = typename Isa::Lanes16;
    using Lanes32 = typename Isa::Lanes32;
    static_assert(Lanes16::kGroup == Lanes32::kGroup, "both lane types take the same groups");
    const bool narrow = window.span <= kMaxSpan16;
    FilterLinesIn(lines, window, kMaxVectorSpan, Lanes16::kGroup, &FilterLinesReference,
                  [narrow](auto pass) {
                      if (narrow)
                          pass(LanesTag<Lanes16>{});
                      else
                          pass(LanesTag<Lanes32>{});
                  });
}

template <class Isa>
void WideKernel(const WideLineBatch& lines, LineWindow window) {
    using Lanes = typename Isa::WideLanes;
    const bool reciprocal = window.span <= kMaxReciprocalSpan;
    FilterLinesIn(lines, window, kMaxWideVectorSpan, Lanes::kGroup, &FilterWideLinesReference,
                  [reciprocal](auto pass) {
                      if (reciprocal)
                          pass(LanesTag<ByReciprocal<Lanes>>{});
                      else
                          pass(LanesTag<Lanes>{});
                  });
}

}  // namespace harnox::x86
