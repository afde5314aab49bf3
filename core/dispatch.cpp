// Chooses the line kernel from what the CPU supports. The choice is a pure
// function of the CPU: nothing is cached here, so the module keeps no state
// of its own; a filter asks once, when it is made, and keeps the answer.
#include "core/filter_lines.h"

#include "core/dispatch_table.h"

#if defined(__x86_64__) || defined(__i386__)
#define HARNOX_X86_KERNELS 1
#include "core/x86/cpu_features.h"
#include "core/x86/kernels.h"
#endif

namespace harnox {
namespace {

// Slowest first.
constexpr DispatchEntry<LineKernel> kKernels[] = {
    {{"reference", &FilterLinesReference}, &RunsAnywhere},
#ifdef HARNOX_X86_KERNELS
    {{"sse41", &x86::Kernel<x86::Sse41>}, &x86::HasSse41},
    {{"avx2", &x86::Kernel<x86::Avx2>}, &x86::HasAvx2},
    {{"avx512", &x86::Kernel<x86::Avx512>}, &x86::HasAvx512},
#endif
};

constexpr DispatchEntry<WideLineKernel> kWideKernels[] = {
    {{"reference", &FilterWideLinesReference}, &RunsAnywhere},
};

}  // namespace

std::vector<LineKernel> BuiltKernels() { return BuiltItems(kKernels); }

std::vector<LineKernel> SupportedKernels() { return SupportedItems(kKernels); }

FilterLinesFn BestKernel() { return BestItem(kKernels).filterLines; }

void FilterLines(const LineBatch& lines, LineWindow window) { BestKernel()(lines, window); }

std::vector<WideLineKernel> BuiltWideKernels() { return BuiltItems(kWideKernels); }

std::vector<WideLineKernel> SupportedWideKernels() { return SupportedItems(kWideKernels); }

FilterWideLinesFn BestWideKernel() { return BestItem(kWideKernels).filterLines; }

void FilterWideLines(const WideLineBatch& lines, LineWindow window) {
    BestWideKernel()(lines, window);
}

}  // namespace harnox
