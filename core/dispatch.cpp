// Chooses the line kernel once per process from what the CPU supports.
#include "core/filter_lines.h"

#if defined(__x86_64__) || defined(__i386__)
#define HARNOX_X86_KERNELS 1
#include "core/kernels_x86.h"
#endif

namespace harnox {

// Slowest first, so the last entry is the one to use.
std::vector<LineKernel> SupportedKernels() {
    std::vector<LineKernel> kernels{{"reference", &FilterLinesReference}};
#ifdef HARNOX_X86_KERNELS
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse4.1")) kernels.push_back({"sse41", &FilterLinesSse41});
    if (__builtin_cpu_supports("avx2")) kernels.push_back({"avx2", &FilterLinesAvx2});
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi"))
        kernels.push_back({"avx512", &FilterLinesAvx512});
#endif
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
