// The literal line pass, one sample after another, for either sample size.
#include <cstddef>

#include "core/filter_lines.h"
#include "core/line_rule.h"

namespace harnox {
namespace {

template <typename Sample>
void FilterLinesLiterally(const LineBatchOf<Sample>& lines, LineWindow window) {
    const std::int32_t span = window.span, lineLength = lines.length;
    const std::int32_t srcStep = lines.src.step, dstStep = lines.dst.step;
    const std::int32_t h = WindowHalf(span);
    const std::int32_t limit = ReplaceLimit<Sample>(span, window.tol, window.bits);
    const LineRegions regions = RegionsOf(lineLength, span);
    for (std::int32_t n = 0; n < lines.count; ++n) {
        const Sample* s = lines.src.base + static_cast<std::ptrdiff_t>(n) * lines.src.lineStep;
        Sample* d = lines.dst.base + static_cast<std::ptrdiff_t>(n) * lines.dst.lineStep;
        auto S = [&](std::int32_t k) -> std::int32_t {
            return s[static_cast<std::ptrdiff_t>(k) * srcStep];
        };
        auto D = [&](std::int32_t k) -> Sample& {
            return d[static_cast<std::ptrdiff_t>(k) * dstStep];
        };
        for (std::int32_t k = 0; k < regions.middleBegin; ++k) D(k) = static_cast<Sample>(S(k));
        // A line too short for any window has no middle, and the two copy loops cover it.
        if (regions.middleBegin < regions.middleEnd) {
            std::int32_t sum = 0;
            // The first window, samples 0 .. span - 1, is the one around middleBegin; with span 5,
            // h is 2 and the window around sample 2 is samples 0 .. 4.
            for (std::int32_t k = 0; k < span; ++k) sum += S(k);
            for (std::int32_t c = regions.middleBegin; c < regions.middleEnd; ++c) {
                D(c) = static_cast<Sample>(KeepOrMean(sum, S(c), span, limit));
                // Slides the window one sample on: with span 5 and c = 2 it adds sample 5 and
                // drops sample 0, giving samples 1 .. 5 for c = 3. The last c is L - h - 2, so the
                // sample added is at most L - 1, which is why the last h + 1 samples are copied.
                sum += S(c + h + 1) - S(c - h);
            }
        }
        for (std::int32_t k = regions.middleEnd; k < lineLength; ++k)
            D(k) = static_cast<Sample>(S(k));
    }
}

}  // namespace

void FilterLinesReference(const LineBatch& lines, LineWindow window) {
    FilterLinesLiterally(lines, window);
}

void FilterWideLinesReference(const WideLineBatch& lines, LineWindow window) {
    FilterLinesLiterally(lines, window);
}

}  // namespace harnox
