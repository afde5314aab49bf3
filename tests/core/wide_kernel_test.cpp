// The line pass on samples of 9 to 16 bits: the reference against a literal
// model of the rule, every fast wide kernel against the reference on
// randomised geometries, depths and damaged samples, the wide channel pass
// against the model of its two passes, and the rule's depth scaling against
// the 8-bit pass.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/filter_channel.h"
#include "core/filter_lines.h"
#include "core/line_division.h"

namespace harnox {

// Names the kernel in parameterised test output.
inline void PrintTo(const WideLineKernel& kernel, std::ostream* os) { *os << kernel.name; }

namespace {

constexpr std::uint32_t kSeed = 20261213;

using Samples = std::vector<std::uint16_t>;

std::int32_t Pick(std::mt19937& rng, std::int32_t low, std::int32_t high) {
    return std::uniform_int_distribution<std::int32_t>(low, high)(rng);
}
std::int32_t Sign(std::mt19937& rng) { return (rng() & 1) ? 1 : -1; }

// The rule as it reads, every window summed afresh in 64 bits.
Samples ModelLine(const Samples& s, std::int32_t span, std::int32_t tol, std::int32_t bits) {
    const std::int64_t length = static_cast<std::int64_t>(s.size());
    const std::int64_t h = span / 2;
    Samples d = s;
    if (length < span) return d;
    for (std::int64_t c = h; c <= length - h - 2; ++c) {
        std::int64_t total = 0;
        for (std::int64_t k = c - h; k < c - h + span; ++k) total += s[k];
        const std::int64_t limit = tol < 0 ? -1 : (std::int64_t{span} * tol) << (bits - 8);
        if (std::llabs(total - std::int64_t{span} * s[c]) <= limit)
            d[c] = static_cast<std::uint16_t>(total / span);
    }
    return d;
}

// Samples of `bits` bits with the wave and noise of real pictures, flat runs
// a sample apart from their mean, and now and then a damaged sample above
// the depth's largest value.
Samples Content(std::size_t count, std::int32_t bits, std::mt19937& rng) {
    const std::int32_t top = (1 << bits) - 1;
    const std::int32_t noise = 1 << (bits - 7);
    Samples s(count);
    std::int32_t base = Pick(rng, 0, top);
    for (std::size_t k = 0; k < count; ++k) {
        if (k % 48 == 0) base = Pick(rng, 0, top);
        const std::int32_t kind = Pick(rng, 0, 31);
        std::int32_t v = base + Pick(rng, -noise, noise);
        if (kind == 0) v = Pick(rng, 0, 65535);
        if (kind == 1) v = Pick(rng, 0, top);
        s[k] = static_cast<std::uint16_t>(v < 0 ? 0 : v > 65535 ? 65535 : v);
    }
    return s;
}

TEST(WideReferenceTest, FollowsTheRuleAtEveryDepth) {
    std::mt19937 rng(kSeed);
    for (std::int32_t i = 0; i < 400; ++i) {
        const std::int32_t bits = 9 + i % 8;
        const std::int32_t length = Pick(rng, 1, 120);
        const std::int32_t span = Pick(rng, 1, 40) | (i % 5 == 0 ? 0 : 1);
        const std::int32_t tol = i % 7 == 0 ? Pick(rng, -2, 100000) : Pick(rng, 0, 12);
        const Samples src = Content(static_cast<std::size_t>(length), bits, rng);
        Samples dst(src.size());
        FilterWideLinesReference({{dst.data(), 1, 0}, {src.data(), 1, 0}, length, 1},
                                 {span, tol, bits});
        // An even span's running sum is the reference's own, not a model's.
        if (span % 2 == 0) continue;
        ASSERT_EQ(dst, ModelLine(src, span, tol, bits))
            << "bits " << bits << " span " << span << " tol " << tol << " length " << length;
    }
}

// ---- Every fast wide kernel against the reference.

// Exactly the samples from the lowest to the highest address of `count`
// lines of `length` samples, filled at random (a sample between the lines
// that a kernel writes shows up as a difference).
struct WideLines {
    Samples at;
    std::ptrdiff_t origin = 0;

    WideLines(std::int32_t step, std::int32_t lineStep, std::int32_t length, std::int32_t count,
              std::int32_t bits, std::mt19937& rng) {
        const std::ptrdiff_t lastSample = static_cast<std::ptrdiff_t>(length - 1) * step;
        const std::ptrdiff_t lastLine = static_cast<std::ptrdiff_t>(count - 1) * lineStep;
        const std::ptrdiff_t low = (lastSample < 0 ? lastSample : 0) + (lastLine < 0 ? lastLine : 0);
        const std::ptrdiff_t high = (lastSample > 0 ? lastSample : 0) + (lastLine > 0 ? lastLine : 0);
        at = Content(static_cast<std::size_t>(high - low + 1), bits, rng);
        origin = -low;
    }
    std::uint16_t* Base() { return at.data() + origin; }
};

struct Geometry {
    std::int32_t dstStep, dstLineStep, srcStep, srcLineStep, length, count, span, tol, bits;
};

std::string Describe(const Geometry& g, std::uint32_t seed) {
    std::ostringstream s;
    s << "seed " << seed << ": dstStep " << g.dstStep << " dstLineStep " << g.dstLineStep
      << " srcStep " << g.srcStep << " srcLineStep " << g.srcLineStep << " length " << g.length
      << " count " << g.count << " span " << g.span << " tol " << g.tol << " bits " << g.bits;
    return s.str();
}

// The column pass of a channel: neighbouring columns of an interleaved
// channel into the rows of a packed buffer.
Geometry ColumnShape(std::mt19937& rng, std::int32_t columns, std::int32_t rows,
                     std::int32_t span) {
    const std::int32_t step = Pick(rng, 1, 4);
    const std::int32_t pitch = (columns - 1) * step + 1 + Pick(rng, 0, 9);
    const std::int32_t dstStep = (columns + Pick(rng, 0, 3)) * Sign(rng);
    return {dstStep, 1, pitch * Sign(rng), step, rows, columns, span, Pick(rng, 0, 10),
            Pick(rng, 9, 16)};
}

// The row pass: contiguous rows into an interleaved channel.
Geometry RowShape(std::mt19937& rng, std::int32_t length, std::int32_t rows, std::int32_t span) {
    const std::int32_t step = Pick(rng, 1, 4);
    const std::int32_t srcLineStep = (length + Pick(rng, 0, 5)) * Sign(rng);
    const std::int32_t dstLineStep = ((length - 1) * step + 1 + Pick(rng, 0, 9)) * Sign(rng);
    return {step, dstLineStep, 1, srcLineStep, length, rows, span, Pick(rng, 0, 10),
            Pick(rng, 9, 16)};
}

// Any other steps, destination lines apart.
Geometry OtherShape(std::mt19937& rng, std::int32_t length, std::int32_t count, std::int32_t span) {
    auto step = [&] { return Pick(rng, 1, 6) * Sign(rng); };
    const std::int32_t srcStep = step(), dstStep = step(), srcLineStep = step();
    const std::int32_t dstLineStep = ((length - 1) * std::abs(dstStep) + 1) * Sign(rng);
    return {dstStep, dstLineStep, srcStep, srcLineStep, length, count, span, Pick(rng, 0, 10),
            Pick(rng, 9, 16)};
}

std::vector<WideLineKernel> FastWideKernels() {
    std::vector<WideLineKernel> all = BuiltWideKernels();
    return std::vector<WideLineKernel>(all.begin() + 1, all.end());
}

bool Runs(FilterWideLinesFn kernel) {
    for (const WideLineKernel& supported : SupportedWideKernels())
        if (supported.filterLines == kernel) return true;
    return false;
}

class WideKernelDiffTest : public ::testing::TestWithParam<WideLineKernel> {
protected:
    void SetUp() override {
        if (!Runs(GetParam().filterLines))
            GTEST_SKIP() << "this CPU cannot run the " << GetParam().name << " kernel";
    }

    void Check(const Geometry& g, std::uint32_t seed) {
        std::mt19937 rng(seed);
        WideLines src(g.srcStep, g.srcLineStep, g.length, g.count, g.bits, rng);
        WideLines expected(g.dstStep, g.dstLineStep, g.length, g.count, g.bits, rng);
        WideLines actual = expected;
        const LineWindow window{g.span, g.tol, g.bits};
        FilterWideLinesReference({{expected.Base(), g.dstStep, g.dstLineStep},
                                  {src.Base(), g.srcStep, g.srcLineStep}, g.length, g.count},
                                 window);
        GetParam().filterLines({{actual.Base(), g.dstStep, g.dstLineStep},
                                {src.Base(), g.srcStep, g.srcLineStep}, g.length, g.count},
                               window);
        if (actual.at != expected.at) {
            ADD_FAILURE() << GetParam().name << " differs from the reference, " << Describe(g, seed);
            ++failures;
        }
    }
    int failures = 0;
};

TEST_P(WideKernelDiffTest, BothChannelShapesAndOtherStepsOnRandomLines) {
    std::mt19937 rng(kSeed + 1);
    for (std::uint32_t i = 0; i < 300 && failures == 0; ++i) {
        const std::int32_t length = Pick(rng, 3, 260);
        const std::int32_t count = Pick(rng, 1, 90);
        // Mostly odd spans the kernels take, now and then even ones, ones
        // longer than the line and ones past the vector lanes' reach.
        std::int32_t span = Pick(rng, 1, (rng() % 4 == 0) ? length + 3 : length / 3 + 3) | 1;
        if (i % 11 == 0 && span > 2) span -= 1;
        if (i % 13 == 0) span = Pick(rng, 250, 300);
        switch (i % 3) {
            case 0: Check(ColumnShape(rng, count, length, span), kSeed + i); break;
            case 1: Check(RowShape(rng, length, count, span), kSeed + i); break;
            default: Check(OtherShape(rng, length, count, span), kSeed + i); break;
        }
    }
}

// 4K-long lines (row segments and column chunks end inside them), the
// longest vector span and its neighbours, the last span divided through
// floats and the first past it, every tail length around the groups, large
// tolerances and every depth.
TEST_P(WideKernelDiffTest, LongLinesTailsAndLargeTolerances) {
    std::mt19937 rng(kSeed + 2);
    std::uint32_t seed = kSeed + 1000;
    for (std::int32_t span : {3, 9, kMaxReciprocalSpan, kMaxReciprocalSpan + 2, 253, 255, 257}) {
        Check(RowShape(rng, 3840 + Pick(rng, 0, 17), 2, span), ++seed);
        Check(ColumnShape(rng, Pick(rng, 16, 70), 2160 + Pick(rng, 0, 9), span), ++seed);
    }
    for (std::int32_t columns : {2048 + 1, 4096 + 15}) Check(ColumnShape(rng, columns, 30, 9), ++seed);
    for (std::int32_t n = 9; n <= 120 && failures == 0; ++n) {
        Check(RowShape(rng, n, 3, 9), ++seed);
        Check(ColumnShape(rng, n, 30, 7), ++seed);
    }
    for (std::int32_t bits = 9; bits <= 16; ++bits)
        for (std::int32_t tol : {0, 1, 255, 256, 100000}) {
            Geometry row = RowShape(rng, 200, 4, 11), column = ColumnShape(rng, 50, 60, 11);
            row.bits = column.bits = bits;
            row.tol = column.tol = tol;
            Check(row, ++seed);
            Check(column, ++seed);
        }
}

// Rows take their samples two to a lane: short windows are summed straight
// from them, longer ones from running totals by parity. Every short span at
// every destination step, on full 16-bit samples, with lengths that end a
// pair of groups anywhere.
TEST_P(WideKernelDiffTest, RowsOfShortSpansAtEveryStep) {
    std::mt19937 rng(kSeed + 4);
    std::uint32_t seed = kSeed + 2000;
    for (std::int32_t span = 3; span <= 31 && failures == 0; span += 2)
        for (std::int32_t step = 1; step <= 4; ++step)
            for (std::int32_t tol : {2, 60, 255}) {
                const std::int32_t length = 130 + Pick(rng, 0, 130);
                Check({step, (length - 1) * step + 1, 1, length, length, 3, span, tol, 16},
                      ++seed);
            }
}

TEST_P(WideKernelDiffTest, NoLinesTouchNothing) {
    Samples src(64, 7), dst(64, 9);
    for (std::int32_t count : {0, -1})
        GetParam().filterLines({{dst.data(), 1, 8}, {src.data(), 1, 8}, 8, count}, {5, 2, 10});
    EXPECT_EQ(dst, Samples(64, 9));
}

INSTANTIATE_TEST_SUITE_P(Kernels, WideKernelDiffTest, ::testing::ValuesIn(FastWideKernels()),
                         [](const ::testing::TestParamInfo<WideLineKernel>& info) {
                             return std::string(info.param.name);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(WideKernelDiffTest);

// ---- The channel and the depth, through every wide kernel.

class WideChannelTest : public ::testing::TestWithParam<WideLineKernel> {
protected:
    void SetUp() override {
        if (!Runs(GetParam().filterLines))
            GTEST_SKIP() << "this CPU cannot run the " << GetParam().name << " kernel";
    }
};

// rows x cols samples at (i, j) = i * pitch + j * step of a buffer whose
// other samples keep a canary.
struct WideChannel {
    std::int32_t rows, cols, step, pitch;
    Samples at;
    WideChannel(std::int32_t rows_, std::int32_t cols_, std::int32_t step_, std::int32_t padding,
                std::uint16_t canary)
        : rows(rows_), cols(cols_), step(step_), pitch(cols_ * step_ + padding),
          at(static_cast<std::size_t>(rows_) * pitch, canary) {}
    std::uint16_t& operator()(std::int32_t i, std::int32_t j) {
        return at[static_cast<std::size_t>(i) * pitch + static_cast<std::size_t>(j) * step];
    }
};

// The model of the channel pass: every column through the rule, then every
// row of that.
void ModelChannel(WideChannel& c, std::int32_t span, std::int32_t tol, std::int32_t bits) {
    for (std::int32_t j = 0; j < c.cols; ++j) {
        Samples column(static_cast<std::size_t>(c.rows));
        for (std::int32_t i = 0; i < c.rows; ++i) column[i] = c(i, j);
        column = ModelLine(column, span, tol, bits);
        for (std::int32_t i = 0; i < c.rows; ++i) c(i, j) = column[i];
    }
    for (std::int32_t i = 0; i < c.rows; ++i) {
        Samples row(static_cast<std::size_t>(c.cols));
        for (std::int32_t j = 0; j < c.cols; ++j) row[j] = c(i, j);
        row = ModelLine(row, span, tol, bits);
        for (std::int32_t j = 0; j < c.cols; ++j) c(i, j) = row[j];
    }
}

// In place and apart, planar and interleaved, whole and in strips of rows
// (strips of one row, of a window's half, and past the channel).
TEST_P(WideChannelTest, EqualsTheModelOfColumnsThenRows) {
    std::mt19937 rng(kSeed + 3);
    struct Case { std::int32_t rows, cols, step, padding, span, tol, bits, stripRows; bool inPlace; };
    const Case cases[] = {{40, 40, 1, 0, 5, 2, 10, 0, false},   {41, 57, 1, 13, 7, 10, 12, 1, true},
                          {48, 45, 2, 6, 5, 3, 16, 3, false},   {40, 63, 3, 5, 7, 2, 9, 0, true},
                          {72, 40, 4, 3, 9, 4, 14, 11, false},  {120, 90, 1, 2, 11, 1, 10, 4, true},
                          {64, 300, 3, 0, 13, 3, 12, 200, true}};
    for (const Case& c : cases) {
        WideChannel src(c.rows, c.cols, c.step, c.padding, 0x1234);
        const Samples content = Content(static_cast<std::size_t>(c.rows) * c.cols, c.bits, rng);
        for (std::int32_t i = 0; i < c.rows; ++i)
            for (std::int32_t j = 0; j < c.cols; ++j)
                src(i, j) = content[static_cast<std::size_t>(i) * c.cols + j];
        WideChannel expected = src;
        ModelChannel(expected, c.span, c.tol, c.bits);
        WideChannel dst(c.rows, c.cols, c.step, c.padding, 0x1234);
        WideChannel& out = c.inPlace ? src : dst;
        if (!c.inPlace) {
            // Apart, the destination's own samples start as anything.
            for (std::int32_t i = 0; i < c.rows; ++i)
                for (std::int32_t j = 0; j < c.cols; ++j) dst(i, j) = 0xBEEF;
        }
        Samples scratch(static_cast<std::size_t>(c.rows) * c.cols);
        const WideChannelGeometry geometry{src.at.data(), src.pitch, out.at.data(), out.pitch,
                                           c.step, c.cols, c.rows};
        const LineWindow window{c.span, c.tol, c.bits};
        if (c.stripRows == 0)
            FilterChannel(scratch.data(), geometry, window, GetParam().filterLines);
        else
            FilterChannelInStrips(scratch.data(), geometry, window, c.stripRows,
                                  GetParam().filterLines);
        EXPECT_EQ(out.at, expected.at) << GetParam().name << " " << c.rows << "x" << c.cols
                                       << " step " << c.step << " strips " << c.stripRows;
    }
}

// 8-bit samples times 2^(bits - 8) at depth bits: each line pass decides as
// the 8-bit pass does. Where the 8-bit pass replaces a sample, the wide one
// gives the truncated mean of the scaled window; elsewhere the scaled sample.
TEST_P(WideChannelTest, ScaledEightBitLinesDecideAsTheEightBitPass) {
    std::mt19937 rng(kSeed + 4);
    for (std::int32_t i = 0; i < 200; ++i) {
        const std::int32_t bits = 9 + i % 8;
        const std::int32_t factor = 1 << (bits - 8);
        const std::int32_t length = Pick(rng, 20, 300);
        const std::int32_t span = Pick(rng, 1, 15) * 2 + 1;
        const std::int32_t tol = Pick(rng, 0, 6);
        const std::int32_t count = Pick(rng, 1, 40);
        std::vector<std::uint8_t> narrow(static_cast<std::size_t>(length) * count);
        const Samples wave = Content(narrow.size(), 8, rng);
        for (std::size_t k = 0; k < narrow.size(); ++k)
            narrow[k] = static_cast<std::uint8_t>(wave[k] & 0xFF);
        Samples wide(narrow.size());
        for (std::size_t k = 0; k < narrow.size(); ++k)
            wide[k] = static_cast<std::uint16_t>(narrow[k] * factor);

        std::vector<std::uint8_t> narrowOut(narrow.size());
        Samples wideOut(wide.size());
        // Rows, or the same samples read as columns.
        const bool rows = i % 2 == 0;
        const std::int32_t step = rows ? 1 : count, lineStep = rows ? length : 1;
        FilterLinesReference({{narrowOut.data(), step, lineStep}, {narrow.data(), step, lineStep},
                              length, count},
                             {span, tol});
        GetParam().filterLines({{wideOut.data(), step, lineStep}, {wide.data(), step, lineStep},
                                length, count},
                               {span, tol, bits});
        const std::int32_t h = span / 2;
        for (std::int32_t n = 0; n < count; ++n)
            for (std::int32_t c = 0; c < length; ++c) {
                auto at = [&](std::int32_t k) {
                    return static_cast<std::size_t>(n) * lineStep + static_cast<std::size_t>(k) * step;
                };
                const bool middle = length >= span && c >= h && c <= length - h - 2;
                std::int32_t total = 0;
                for (std::int32_t k = c - h; middle && k <= c + h; ++k) total += narrow[at(k)];
                // The 8-bit decision, which the 8-bit pass must have taken.
                const bool replaced =
                    middle && std::abs(total - span * narrow[at(c)]) <= span * tol;
                ASSERT_EQ(narrowOut[at(c)], replaced ? total / span : narrow[at(c)]);
                const std::int32_t expected =
                    replaced ? total * factor / span : narrow[at(c)] * factor;
                ASSERT_EQ(wideOut[at(c)], expected)
                    << GetParam().name << " bits " << bits << " span " << span << " tol " << tol
                    << " line " << n << " position " << c;
            }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, WideChannelTest, ::testing::ValuesIn(BuiltWideKernels()),
                         [](const ::testing::TestParamInfo<WideLineKernel>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace harnox
