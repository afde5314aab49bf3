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
// Steps count samples of the batch's own type.
template <typename Sample>
struct LineBatchOf {
    LineSide<Sample> dst;
    LineSide<const Sample> src;
    std::int32_t length;
    std::int32_t count;
};
using LineBatch = LineBatchOf<std::uint8_t>;
// Samples of 9 to 16 bits.
using WideLineBatch = LineBatchOf<std::uint16_t>;

// What the pass does along a line: the window's length, the tolerance in
// 8-bit steps, and the depth of the samples (8 to 16), which scales the
// tolerance so that it means the same on every depth.
struct LineWindow {
    std::int32_t span;
    std::int32_t tol;
    std::int32_t bits = 8;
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

// The same pass over samples of window.bits bits held in 16 bits, with its
// own kernels: the rule's tolerance is (span * tol) << (bits - 8), and a
// sample above 2^bits - 1 goes through the same rule unharmed.
using FilterWideLinesKernel = void(const WideLineBatch& lines, LineWindow window);
using FilterWideLinesFn = FilterWideLinesKernel*;

FilterWideLinesKernel FilterWideLinesReference;

struct WideLineKernel {
    const char* name;
    FilterWideLinesFn filterLines;
};

std::vector<WideLineKernel> BuiltWideKernels();
std::vector<WideLineKernel> SupportedWideKernels();
FilterWideLinesFn BestWideKernel();
FilterWideLinesKernel FilterWideLines;

}  // namespace harnox
