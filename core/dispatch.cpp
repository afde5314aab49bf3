// Chooses the line kernel once per process from what the CPU supports.
#include "core/filter_lines.h"

namespace harnox {

std::vector<LineKernel> SupportedKernels() {
    std::vector<LineKernel> kernels{{"reference", &FilterLinesReference}};
    return kernels;
}

FilterLinesFn BestKernel() {
    static const FilterLinesFn best = SupportedKernels().back().filterLines;
    return best;
}

void FilterLines(std::uint8_t* dst, std::int32_t dstStep, std::int32_t dstLineStep,
                 const std::uint8_t* src, std::int32_t srcStep, std::int32_t srcLineStep,
                 std::int32_t lineLength, std::int32_t lineCount, std::int32_t span,
                 std::int32_t tol) {
    BestKernel()(dst, dstStep, dstLineStep, src, srcStep, srcLineStep, lineLength, lineCount,
                 span, tol);
}

}  // namespace harnox
