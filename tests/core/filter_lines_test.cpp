/*
 * Checks every kernel that SupportedKernels reports against hand-worked lines and against
 * test::ModelLine, with each TEST_P run once per kernel. Run passes a single contiguous line. The
 * stepped tests lay several lines out with signed steps and gaps, then compare the whole
 * destination buffer, so a byte written outside the addressed samples shows up as a difference.
 * Further tests cover a count of zero or less and the dispatch order of the kernel list.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "core/filter_lines.h"
#include "line_model.h"

namespace harnox {
namespace {

using test::Line;
using test::ModelLine;

class FilterLinesTest : public ::testing::TestWithParam<LineKernel> {
protected:
    // One contiguous line through the kernel under test.
    Line Run(const Line& src, int span, int tol) {
        // The 0xEE fill makes any position the kernel leaves unwritten differ from an expected
        // value, unless that value happens to be 0xEE.
        Line dst(src.size(), 0xEE);
        // The first view is the destination and the second the source, each given as pointer,
        // sample step and line step; then come the length and a count of one line, followed by
        // span and tolerance.
        GetParam().filterLines(
            {{dst.data(), 1, 0}, {src.data(), 1, 0}, static_cast<int>(src.size()), 1}, {span, tol});
        return dst;
    }
};

Line Repeat(std::size_t n, std::uint8_t v) { return Line(n, v); }

// One fixed line with its expected output. The comments in kHandCases trace the rule: a sample is
// replaced by the truncated window mean when |sum - span * sample| <= span * tol.
struct HandCase {
    const char* what;
    int span;
    int tol;
    Line src;
    Line expected;
};

// Worked out by hand from the definition of the pass.
const HandCase kHandCases[] = {
    // Position 2 sums to 510: |510 - 500| = 10 = span * tol, inclusive, so 102.
    // Position 6 sums to 508 and truncates to 101.
    {"inclusive bound reached", 5, 2,
     {100, 100, 100, 102, 108, 100, 100, 100, 100, 100, 100, 100},
     {100, 100, 102, 102, 108, 102, 101, 100, 100, 100, 100, 100}},
    // Position 2 sums to 511: 11 > 10, kept although 102 would lie within 2.
    // Position 6 sums to 509 and truncates to 101, not 102.
    {"inclusive bound passed", 5, 2,
     {100, 100, 100, 102, 109, 100, 100, 100, 100, 100, 100, 100},
     {100, 100, 100, 102, 109, 100, 101, 100, 100, 100, 100, 100}},
    {"lone spike and its neighbours kept", 5, 2,
     {100, 100, 100, 100, 100, 100, 160, 100, 100, 100, 100, 100},
     {100, 100, 100, 100, 100, 100, 160, 100, 100, 100, 100, 100}},
    {"line of exactly span samples copied", 5, 100, {10, 200, 30, 40, 50}, {10, 200, 30, 40, 50}},
    {"span + 1 has one filtered position", 5, 100,
     {10, 10, 40, 10, 10, 200}, {10, 10, 16, 10, 10, 200}},
    {"flat line unchanged", 9, 10, Repeat(40, 77), Repeat(40, 77)},
    {"shorter than span copied", 9, 10, {1, 50, 200, 3}, {1, 50, 200, 3}},
};

// The loop keeps running after a failure, and `what` names the failing case.
TEST_P(FilterLinesTest, HandComputedLines) {
    for (const HandCase& c : kHandCases) {
        EXPECT_EQ(Run(c.src, c.span, c.tol), c.expected) << c.what;
    }
}

// Alternating extremes are far from every window mean, so with a tolerance
// that admits anything, exactly the middle positions change.
TEST_P(FilterLinesTest, HeadCopiesHAndTailCopiesHPlusOne) {
    // With half-span h = span / 2, positions h through length - h - 2 are filtered. For span 7 and
    // length 20 that is 3 through 15. For span 9 and length 9 the range 4..3 is empty, so the
    // whole line is copied.
    struct Case { int span; int length; int firstFiltered; int lastFiltered; };
    for (const Case& c : {Case{5, 12, 2, 8}, Case{7, 20, 3, 15}, Case{9, 9, 4, 3}}) {
        Line src(c.length);
        for (int k = 0; k < c.length; ++k) src[k] = k % 2 ? 255 : 0;
        // A tolerance of 255 admits every distance, because |sum - span * sample| never exceeds
        // 255 * span. A window of alternating 0 and 255 never averages to 0 or 255, so every
        // filtered sample changes.
        const Line dst = Run(src, c.span, 255);
        for (int k = 0; k < c.length; ++k) {
            const bool filtered = k >= c.firstFiltered && k <= c.lastFiltered;
            EXPECT_EQ(dst[k] != src[k], filtered) << "span " << c.span << " position " << k;
        }
    }
}

// With tol 0 a sample is replaced only when sum == span * sample, and then the mean truncates back
// to that same sample, so the output must equal the input.
TEST_P(FilterLinesTest, ToleranceZeroChangesNothing) {
    std::mt19937 rng(7);
    for (int span = 5; span <= 41; span += 2) {
        Line src(200);
        test::FillMixed(src, rng);
        EXPECT_EQ(Run(src, span, 0), src) << "span " << span;
    }
}

// Lines walked with arbitrary steps, including negative ones and gaps, must
// give the model's result at the addressed bytes and leave every other byte.
TEST_P(FilterLinesTest, AnyStepsMatchTheModelAndWriteOnlyTheirSamples) {
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> pickStep(1, 5), pickSign(0, 1), pickGap(0, 7),
        pickLength(5, 90), pickCount(0, 6), pickTol(0, 10), pickSpanHalf(2, 12);
    for (int round = 0; round < 300; ++round) {
        const int span = 2 * pickSpanHalf(rng) + 1;
        // The line is never shorter than the span. The count may be 0, which checks that no lines
        // are written.
        const int length = std::max(span, pickLength(rng));
        const int count = pickCount(rng);
        const int tol = pickTol(rng);
        // Lines laid out either sample-major (columns) or line-major (rows).
        auto layout = [&](int& step, int& lineStep) {
            // In the first branch lines sit end to end, with lineStep at least step * length. In
            // the second, samples of different lines interleave, with step at least lineStep *
            // count. Either way no two addressed bytes coincide, and flipping the signs afterwards
            // keeps that true.
            if (pickSign(rng)) {
                step = pickStep(rng);
                lineStep = step * length + pickGap(rng);
            } else {
                lineStep = pickStep(rng);
                step = lineStep * std::max(count, 1) + pickGap(rng);
            }
            if (pickSign(rng)) step = -step;
            if (pickSign(rng)) lineStep = -lineStep;
        };
        int srcStep, srcLineStep, dstStep, dstLineStep;
        layout(srcStep, srcLineStep);
        layout(dstStep, dstLineStep);

        // Place line 0 so that every addressed byte lies inside the buffer.
        auto extent = [&](int step, int lineStep, std::ptrdiff_t& origin) {
            // a is the offset of the last sample and b the offset of the last line. Example:
            // length 5, step -2, count 3, lineStep 11 gives a = -8 and b = 22, so origin is 8 and
            // the buffer is 8 + 22 + 1 = 31 bytes.
            const std::ptrdiff_t a = static_cast<std::ptrdiff_t>(length - 1) * step;
            const std::ptrdiff_t b = static_cast<std::ptrdiff_t>(std::max(count - 1, 0)) * lineStep;
            origin = (a < 0 ? -a : 0) + (b < 0 ? -b : 0);
            return origin + (a > 0 ? a : 0) + (b > 0 ? b : 0) + 1;
        };
        std::ptrdiff_t srcOrigin, dstOrigin;
        std::vector<std::uint8_t> src(extent(srcStep, srcLineStep, srcOrigin));
        // expected starts as a copy of this 0xA5 fill, so every byte the model does not address
        // must stay 0xA5 after the kernel runs.
        std::vector<std::uint8_t> dst(extent(dstStep, dstLineStep, dstOrigin), 0xA5);
        test::FillMixed(src, rng);
        std::vector<std::uint8_t> expected = dst;
        for (int n = 0; n < count; ++n) {
            Line line(length);
            for (int k = 0; k < length; ++k)
                line[k] = src[srcOrigin + static_cast<std::ptrdiff_t>(n) * srcLineStep +
                              static_cast<std::ptrdiff_t>(k) * srcStep];
            line = ModelLine(line, span, tol);
            for (int k = 0; k < length; ++k)
                expected[dstOrigin + static_cast<std::ptrdiff_t>(n) * dstLineStep +
                         static_cast<std::ptrdiff_t>(k) * dstStep] = line[k];
        }
        GetParam().filterLines({{dst.data() + dstOrigin, dstStep, dstLineStep},
                                {src.data() + srcOrigin, srcStep, srcLineStep},
                                length,
                                count},
                               {span, tol});
        // ASSERT stops at the first failing round and prints the geometry that reproduces it.
        ASSERT_EQ(dst, expected) << "round " << round << " span " << span << " tol " << tol
                                 << " length " << length << " count " << count << " src steps "
                                 << srcStep << "/" << srcLineStep << " dst steps " << dstStep
                                 << "/" << dstLineStep;
    }
}

// Three lines interleaved in one buffer, written to rows 16 bytes apart: the
// bytes between the written rows keep their values.
TEST_P(FilterLinesTest, InterleavedSourceToGappedRows) {
    std::mt19937 rng(99);
    const int length = 12, count = 3;
    // The source holds four interleaved lines (step 4, line step 1), of which only the first three
    // are filtered.
    std::vector<std::uint8_t> src(4 * length);
    test::FillMixed(src, rng);
    std::vector<std::uint8_t> dst(16 * count, 0x5A);
    GetParam().filterLines({{dst.data(), 1, 16}, {src.data(), 4, 1}, length, count}, {5, 10});
    for (int n = 0; n < count; ++n) {
        Line line(length);
        for (int k = 0; k < length; ++k) line[k] = src[n + 4 * k];
        const Line expected = ModelLine(line, 5, 10);
        for (int k = 0; k < 16; ++k) {
            // Row bytes 12 through 15 are gaps between destination rows and must keep 0x5A.
            if (k < length)
                EXPECT_EQ(dst[16 * n + k], expected[k]) << "line " << n << " sample " << k;
            else
                EXPECT_EQ(dst[16 * n + k], 0x5A) << "gap byte " << k << " after line " << n;
        }
    }
}

TEST_P(FilterLinesTest, NoLinesTouchesNothing) {
    std::vector<std::uint8_t> dst(64, 0x3C);
    // A null source proves that nothing is read.
    GetParam().filterLines({{dst.data(), 1, 8}, {nullptr, 1, 8}, 8, 0}, {5, 2});
    GetParam().filterLines({{dst.data(), 1, 8}, {nullptr, 1, 8}, 8, -3}, {5, 2});
    EXPECT_EQ(dst, std::vector<std::uint8_t>(64, 0x3C));
}

TEST(FilterLinesDispatch, ReferenceComesFirstAndBestIsSupported) {
    const std::vector<LineKernel> kernels = SupportedKernels();
    ASSERT_FALSE(kernels.empty());
    // FilterLinesReference must be the first entry, and BestKernel must be one of the supported
    // kernels.
    EXPECT_EQ(kernels.front().filterLines, &FilterLinesReference);
    bool found = false;
    for (const LineKernel& k : kernels) found = found || k.filterLines == BestKernel();
    EXPECT_TRUE(found);
}

// Each instantiation is named after its kernel, so a failure reports which kernel it came from.
INSTANTIATE_TEST_SUITE_P(Kernels, FilterLinesTest, ::testing::ValuesIn(SupportedKernels()),
                         [](const ::testing::TestParamInfo<LineKernel>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace harnox
