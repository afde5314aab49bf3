// Every line kernel this CPU runs must write exactly what the reference
// writes, for any geometry: the shapes the channel filter uses (neighbouring
// columns, rows, interleaved steps) and arbitrary, possibly negative, steps.
// The wide kernels take the same geometry with 16-bit samples made of the
// same bytes, at a depth of 9 to 16 bits, now and then above it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/filter_lines.h"
#include "fuzz_input.h"

namespace {

using harnox::fuzz::FuzzInput;

struct Geometry {
    int step, lineStep;
    std::ptrdiff_t origin, size;
};

// Lines laid out without overlap: rows (sample-major) or columns.
Geometry Layout(FuzzInput& in, int length, int count, bool columns, int interleave) {
    Geometry g{};
    const int gap = in.Range(0, 9);
    if (columns) {
        g.lineStep = interleave;
        g.step = interleave * count + gap;
    } else {
        g.step = interleave;
        g.lineStep = interleave * length + gap;
    }
    if (in.Byte() % 5 == 0) g.step = -g.step;
    if (in.Byte() % 5 == 0) g.lineStep = -g.lineStep;
    const std::ptrdiff_t a = static_cast<std::ptrdiff_t>(length - 1) * g.step;
    const std::ptrdiff_t b = static_cast<std::ptrdiff_t>(count - 1) * g.lineStep;
    g.origin = (a < 0 ? -a : 0) + (b < 0 ? -b : 0);
    g.size = g.origin + (a > 0 ? a : 0) + (b > 0 ? b : 0) + 1;
    return g;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput in(data, size);
    const int span = 2 * in.Range(2, 140) + 1;
    const int tol = in.Range(0, 12);
    const int length = in.Range(1, 700);
    const int count = in.Range(1, 80);
    const bool pass1 = in.Byte() & 1;  // columns into rows, or rows into an interleaved channel
    const int interleave = in.Range(1, 4);
    const Geometry src = Layout(in, length, count, pass1, pass1 ? interleave : 1);
    const Geometry dst = Layout(in, length, count, !pass1, pass1 ? 1 : interleave);

    std::vector<std::uint8_t> source(static_cast<std::size_t>(src.size));
    // The rest of the input: a smooth run with small steps, or raw bytes.
    const bool smooth = in.Byte() & 1;
    std::uint8_t level = in.Byte();
    for (std::uint8_t& b : source) {
        const std::uint8_t r = in.Byte();
        if (smooth) {
            level = static_cast<std::uint8_t>(level + (r % 5) - 2);
            b = r >= 250 ? r : level;
        } else {
            b = r;
        }
    }

    std::vector<std::uint8_t> expected(static_cast<std::size_t>(dst.size), 0x9D);
    harnox::FilterLinesReference({{expected.data() + dst.origin, dst.step, dst.lineStep},
                                  {source.data() + src.origin, src.step, src.lineStep},
                                  length,
                                  count},
                                 {span, tol});
    for (const harnox::LineKernel& kernel : harnox::SupportedKernels()) {
        std::vector<std::uint8_t> out(expected.size(), 0x9D);
        kernel.filterLines({{out.data() + dst.origin, dst.step, dst.lineStep},
                            {source.data() + src.origin, src.step, src.lineStep},
                            length,
                            count},
                           {span, tol});
        if (out != expected) std::abort();
    }

    // The input's bytes as samples of `bits` bits, the low ones taken from
    // the next byte; a byte of 250 and more stands for a damaged sample.
    const int bits = 9 + count % 8;
    std::vector<std::uint16_t> wide(source.size());
    for (std::size_t k = 0; k < wide.size(); ++k) {
        const unsigned next = source[(k + 1) % source.size()];
        wide[k] = source[k] >= 250 ? static_cast<std::uint16_t>(0xFFFF - source[k])
                                   : static_cast<std::uint16_t>(source[k] << (bits - 8) |
                                                                next >> (16 - bits));
    }
    std::vector<std::uint16_t> wideExpected(expected.size(), 0x9D9D);
    harnox::FilterWideLinesReference({{wideExpected.data() + dst.origin, dst.step, dst.lineStep},
                                      {wide.data() + src.origin, src.step, src.lineStep},
                                      length,
                                      count},
                                     {span, tol, bits});
    for (const harnox::WideLineKernel& kernel : harnox::SupportedWideKernels()) {
        std::vector<std::uint16_t> out(wideExpected.size(), 0x9D9D);
        kernel.filterLines({{out.data() + dst.origin, dst.step, dst.lineStep},
                            {wide.data() + src.origin, src.step, src.lineStep},
                            length,
                            count},
                           {span, tol, bits});
        if (out != wideExpected) std::abort();
    }
    return 0;
}
