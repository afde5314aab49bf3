// The selective mean line pass and the kernels that implement it.
#pragma once

#include <cstdint>
#include <vector>

namespace harnox {

// One side of a batch of lines: sample k of line n is
// base[n * lineStep + k * step]. Byte is const for the source.
template <typename Byte>
struct LineSide {
    Byte* base;
    std::int32_t step;
    std::int32_t lineStep;
};

// The lines a pass reads and writes: count lines of length samples each.
struct LineBatch {
    LineSide<std::uint8_t> dst;
    LineSide<const std::uint8_t> src;
    std::int32_t length;
    std::int32_t count;
};

// What the pass does along a line: the window's length and the tolerance.
struct LineWindow {
    std::int32_t span;
    std::int32_t tol;
};

// Filters the batch's lines. Within each line, positions h .. L-h-2
// (h = span / 2) whose value lies within tol of the exact window mean become
// the truncated mean; the first h and the last h + 1 samples are copied
// (core/line_rule.h). Source and destination must not overlap. Every kernel
// has this type and is declared through it.
using FilterLinesKernel = void(const LineBatch& lines, LineWindow window);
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
