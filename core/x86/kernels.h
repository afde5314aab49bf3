// The x86 line kernels: one instantiation of Kernel per instruction set, each
// made in that set's file (sse41.cpp, avx2.cpp, avx512.cpp) with that set's
// flags. Call one only when SupportedKernels() lists it.
#pragma once

#include "core/filter_lines.h"

namespace harnox::x86 {

// The instruction sets; each file defines its own with its lane types.
struct Sse41;
struct Avx2;
struct Avx512;

// The line pass (FilterLinesKernel) in the lanes of instruction set Isa.
template <class Isa>
FilterLinesKernel Kernel;

// The same over 16-bit samples (FilterWideLinesKernel).
template <class Isa>
FilterWideLinesKernel WideKernel;

extern template FilterLinesKernel Kernel<Sse41>;
extern template FilterLinesKernel Kernel<Avx2>;
extern template FilterLinesKernel Kernel<Avx512>;
extern template FilterWideLinesKernel WideKernel<Sse41>;
extern template FilterWideLinesKernel WideKernel<Avx2>;
extern template FilterWideLinesKernel WideKernel<Avx512>;

}  // namespace harnox::x86
