// The selective mean line pass and the kernels that implement it.
#pragma once

#include <cstdint>
#include <vector>

namespace harnox {

// Filters lineCount lines of lineLength samples. Sample k of source line n is
// src[n * srcLineStep + k * srcStep]; the destination is addressed likewise.
// Within each line, positions h .. L-h-2 (h = span / 2) whose value lies within
// tol of the exact window mean become the truncated mean; the first h and the
// last h + 1 samples are copied (core/line_rule.h). Source and destination
// must not overlap. Every kernel has this type and is declared through it.
using FilterLinesKernel = void(std::uint8_t* dst, std::int32_t dstStep, std::int32_t dstLineStep,
                               const std::uint8_t* src, std::int32_t srcStep,
                               std::int32_t srcLineStep, std::int32_t lineLength,
                               std::int32_t lineCount, std::int32_t span, std::int32_t tol);
using FilterLinesFn = FilterLinesKernel*;

// The literal pass: one line after another, one sample after another. It is
// the ground truth that every faster kernel must match byte for byte.
FilterLinesKernel FilterLinesReference;

struct LineKernel {
    const char* name;
    FilterLinesFn filterLines;
};

// Every kernel built into the library, the reference first, whether or not
// this CPU can run it.
std::vector<LineKernel> BuiltKernels();

// Every kernel this CPU can run, the reference first.
std::vector<LineKernel> SupportedKernels();

// The fastest kernel this CPU can run. Asks the CPU on every call: callers
// that filter many frames choose once and keep the answer.
FilterLinesFn BestKernel();

// The line pass with the best kernel.
FilterLinesKernel FilterLines;

}  // namespace harnox
