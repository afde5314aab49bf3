// Every fast kernel against the literal reference pass, byte for byte, over
// randomised geometries and contents. Destination buffers are compared whole,
// so a byte written outside the lines (another channel, row padding, the gap
// between lines) shows up as a difference; buffers are exactly as large as
// the lines they hold, so a stray access beyond them trips the sanitizers.
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/filter_channel.h"
#include "core/filter_lines.h"
#include "core/line_division.h"
#include "core/pixel_type.h"
#include "core/process_frame.h"
#include "formats.h"

namespace harnox {
namespace {

constexpr std::uint32_t kSeed = 20240517;

// Every kernel built in but the reference, whether or not this CPU runs it:
// a test of one it cannot run reports itself skipped, by name.
std::vector<LineKernel> FastKernels() {
    std::vector<LineKernel> all = BuiltKernels();
    return std::vector<LineKernel>(all.begin() + 1, all.end());
}

bool Runs(const LineKernel& kernel) {
    for (const LineKernel& supported : SupportedKernels())
        if (supported.filterLines == kernel.filterLines) return true;
    return false;
}

enum class Content { kUniform, kSmooth, kExtremes, kFewLevels };
constexpr Content kContents[] = {Content::kUniform, Content::kSmooth, Content::kExtremes,
                                 Content::kFewLevels};

// Sample value at line n, position k. Smooth content is a slow wave plus
// noise of +-2, so most samples lie within tol of their window mean; a few
// neighbouring levels often put a sample exactly tol from its mean.
struct Painter {
    Content content;
    double phase;
    std::mt19937* rng;

    std::uint8_t operator()(std::int64_t n, std::int64_t k) const {
        switch (content) {
            case Content::kUniform: return static_cast<std::uint8_t>((*rng)() & 0xFF);
            case Content::kExtremes: return ((*rng)() % 3 == 0) ? 255 : 0;
            case Content::kFewLevels: return static_cast<std::uint8_t>(100 + (*rng)() % 4);
            case Content::kSmooth: break;
        }
        const double wave = 128 + 100 * std::sin(phase + 0.031 * static_cast<double>(n)) *
                                      std::cos(0.023 * static_cast<double>(k));
        const int noisy = static_cast<int>(wave) + static_cast<int>((*rng)() % 5) - 2;
        return static_cast<std::uint8_t>(noisy < 0 ? 0 : noisy > 255 ? 255 : noisy);
    }
};

std::uint8_t RandomByte(std::mt19937& rng) { return static_cast<std::uint8_t>(rng() & 0xFF); }

// Exactly the bytes from the lowest to the highest sample address of
// `count` lines of `length` samples.
struct LineBuffer {
    std::vector<std::uint8_t> bytes;
    std::ptrdiff_t origin = 0;
    std::int32_t step, lineStep, length, count;

    LineBuffer(std::int32_t step_, std::int32_t lineStep_, std::int32_t length_,
               std::int32_t count_, std::mt19937& rng)
        : step(step_), lineStep(lineStep_), length(length_), count(count_) {
        const std::ptrdiff_t lastSample = static_cast<std::ptrdiff_t>(length - 1) * step;
        const std::ptrdiff_t lastLine = static_cast<std::ptrdiff_t>(count - 1) * lineStep;
        const std::ptrdiff_t low = (lastSample < 0 ? lastSample : 0) + (lastLine < 0 ? lastLine : 0);
        const std::ptrdiff_t high = (lastSample > 0 ? lastSample : 0) + (lastLine > 0 ? lastLine : 0);
        bytes.resize(static_cast<std::size_t>(high - low + 1));
        for (std::uint8_t& b : bytes) b = RandomByte(rng);
        origin = -low;
    }
    std::uint8_t* Base() { return bytes.data() + origin; }
    void Paint(const Painter& paint) {
        for (std::int32_t n = 0; n < count; ++n)
            for (std::int32_t k = 0; k < length; ++k)
                Base()[static_cast<std::ptrdiff_t>(n) * lineStep +
                       static_cast<std::ptrdiff_t>(k) * step] = paint(n, k);
    }
};

struct Geometry {
    std::int32_t dstStep, dstLineStep, srcStep, srcLineStep, length, count, span, tol;
};

std::string Describe(const Geometry& g, std::uint32_t seed) {
    std::ostringstream s;
    s << "seed " << seed << ": dstStep " << g.dstStep << " dstLineStep " << g.dstLineStep
      << " srcStep " << g.srcStep << " srcLineStep " << g.srcLineStep << " length " << g.length
      << " count " << g.count << " span " << g.span << " tol " << g.tol;
    return s.str();
}

// Runs the kernel and the reference on the same source into two copies of
// the same randomly filled destination; true when the copies agree.
bool SameAsReference(FilterLinesFn kernel, const Geometry& g, Content content, std::uint32_t seed) {
    std::mt19937 rng(seed);
    LineBuffer src(g.srcStep, g.srcLineStep, g.length, g.count, rng);
    src.Paint(Painter{content, static_cast<double>(rng() % 100), &rng});
    LineBuffer expected(g.dstStep, g.dstLineStep, g.length, g.count, rng);
    LineBuffer actual = expected;
    FilterLinesReference({{expected.Base(), g.dstStep, g.dstLineStep},
                          {src.Base(), g.srcStep, g.srcLineStep},
                          g.length,
                          g.count},
                         {g.span, g.tol});
    kernel({{actual.Base(), g.dstStep, g.dstLineStep},
            {src.Base(), g.srcStep, g.srcLineStep},
            g.length,
            g.count},
           {g.span, g.tol});
    return actual.bytes == expected.bytes;
}

std::int32_t Pick(std::mt19937& rng, std::int32_t low, std::int32_t high) {
    return std::uniform_int_distribution<std::int32_t>(low, high)(rng);
}
std::int32_t OddSpan(std::mt19937& rng, std::int32_t low, std::int32_t high) {
    return Pick(rng, low / 2, (high - 1) / 2) * 2 + 1;
}
std::int32_t Sign(std::mt19937& rng) { return (rng() & 1) ? 1 : -1; }

// The column pass of FilterChannel: lines are neighbouring columns of an
// interleaved channel, written as the rows of a packed buffer.
Geometry ColumnShape(std::mt19937& rng, std::int32_t columns, std::int32_t rows, std::int32_t span) {
    const std::int32_t step = Pick(rng, 1, 4);
    const std::int32_t pitch = (columns - 1) * step + 1 + Pick(rng, 0, 9);
    const std::int32_t dstStep = (columns + Pick(rng, 0, 3)) * Sign(rng);
    return Geometry{dstStep, 1, pitch * Sign(rng), step, rows, columns, span, Pick(rng, 0, 10)};
}

// The row pass of FilterChannel: contiguous rows into an interleaved channel
// of the given step.
Geometry RowShapeOfStep(std::mt19937& rng, std::int32_t step, std::int32_t length,
                        std::int32_t rows, std::int32_t span) {
    const std::int32_t srcLineStep = (length + Pick(rng, 0, 5)) * Sign(rng);
    const std::int32_t dstLineStep = ((length - 1) * step + 1 + Pick(rng, 0, 9)) * Sign(rng);
    return Geometry{step, dstLineStep, 1, srcLineStep, length, rows, span, Pick(rng, 0, 10)};
}

Geometry RowShape(std::mt19937& rng, std::int32_t length, std::int32_t rows, std::int32_t span) {
    const std::int32_t step = Pick(rng, 1, 4);
    return RowShapeOfStep(rng, step, length, rows, span);
}

// Any other steps: the destination lines never share a byte.
Geometry OtherShape(std::mt19937& rng, std::int32_t length, std::int32_t count, std::int32_t span) {
    auto step = [&] { return Pick(rng, 1, 6) * Sign(rng); };
    const std::int32_t srcStep = step(), dstStep = step();
    const std::int32_t srcLineStep = (rng() % 3 == 0) ? step() : (length * 6 + Pick(rng, 0, 4)) * Sign(rng);
    const std::int32_t dstLineStep =
        (rng() % 2 == 0) ? ((length - 1) * std::abs(dstStep) + 1 + Pick(rng, 0, 4)) * Sign(rng)
                         : Sign(rng);  // lines interleaved, one byte apart
    Geometry g{dstStep, dstLineStep, srcStep, srcLineStep, length, count, span, Pick(rng, 0, 10)};
    if (std::abs(dstLineStep) == 1) g.dstStep = dstStep > 0 ? count : -count;
    return g;
}

class KernelDiffTest : public ::testing::TestWithParam<LineKernel> {
protected:
    void SetUp() override {
        if (!Runs(GetParam()))
            GTEST_SKIP() << "this CPU cannot run the " << GetParam().name << " kernel";
    }

    // Tries the geometry on every content; reports the first mismatch.
    void Check(const Geometry& g, std::uint32_t seed) {
        for (Content content : kContents) {
            const std::uint32_t caseSeed = seed * 4 + static_cast<std::uint32_t>(content);
            if (!SameAsReference(GetParam().filterLines, g, content, caseSeed)) {
                ADD_FAILURE() << GetParam().name << " differs from the reference, content "
                              << static_cast<int>(content) << ", " << Describe(g, caseSeed);
                ++failures;
                return;
            }
        }
    }
    int failures = 0;
};

TEST_P(KernelDiffTest, BothChannelShapesAndOtherStepsOnSmallLines) {
    std::mt19937 rng(kSeed);
    for (std::uint32_t i = 0; i < 300 && failures == 0; ++i) {
        const std::int32_t length = Pick(rng, 20, 260);
        const std::int32_t count = Pick(rng, 16, 90);
        const std::int32_t span = OddSpan(rng, 5, (rng() % 4 == 0) ? length : length / 4);
        switch (i % 3) {
            case 0: Check(ColumnShape(rng, count, length, span), kSeed + i); break;
            case 1: Check(RowShape(rng, length, count, span), kSeed + i); break;
            default: Check(OtherShape(rng, length, count, span), kSeed + i); break;
        }
    }
}

// Spans past the 16-bit sums, 4K-long lines (row segments and column chunks
// end inside them) and every tail length around the vector groups.
TEST_P(KernelDiffTest, LongLinesAndWideSpans) {
    std::mt19937 rng(kSeed + 1);
    for (std::int32_t span : {255, 257, 259, 269, 271, 301, 539, 541, 543}) {
        const std::uint32_t seed = kSeed + 1000 + static_cast<std::uint32_t>(span);
        Check(RowShape(rng, 3840 + Pick(rng, 0, 17), 3, span), seed);
        Check(ColumnShape(rng, Pick(rng, 16, 60), 2160 + Pick(rng, 0, 9), span), seed + 1);
    }
    for (std::int32_t columns = 16; columns <= 48 && failures == 0; ++columns)
        Check(ColumnShape(rng, columns, 44, 7), kSeed + 2000 + columns);
    Check(ColumnShape(rng, 1103, 41, 9), kSeed + 3000);
    // Rows wider than one stack of running sums: chunks end inside the row.
    for (std::int32_t columns : {2048 + 1, 2048 + 37, 4096 + 15})
        Check(ColumnShape(rng, columns, 40, 9), kSeed + 3000 + columns);
    for (std::int32_t length = 9; length <= 160 && failures == 0; ++length)
        Check(RowShape(rng, length, 4, 9), kSeed + 4000 + length);
}

// Rows under short windows, which are summed straight from the samples up to
// a span that depends on the instruction set: every odd span from 3 to past
// the longest, with middles (the filtered positions) around one, two and
// four groups of 16 or 32 samples long, into every sample step.
TEST_P(KernelDiffTest, RowsUnderShortWindowsOnEveryStep) {
    std::mt19937 rng(kSeed + 5);
    std::uint32_t seed = kSeed + 6000;
    for (std::int32_t span = 3; span <= 17 && failures == 0; span += 2)
        for (std::int32_t middle : {15, 16, 31, 32, 33, 63, 64, 65, 127, 128, 129, 300})
            for (std::int32_t step = 1; step <= 4; ++step)
                Check(RowShapeOfStep(rng, step, middle + span, Pick(rng, 1, 4), span), ++seed);
}

// Arguments no caller passes still give the reference's bytes: even spans,
// spans of 1 and 3, lines shorter than the span, huge tolerances, and a
// tolerance above every possible distance.
TEST_P(KernelDiffTest, ArgumentsOutsideTheCallersRange) {
    std::mt19937 rng(kSeed + 2);
    struct Case { std::int32_t length, count, span, tol; };
    const Case cases[] = {{40, 20, 1, 0},  {40, 20, 3, 2},   {40, 20, 6, 4},  {40, 20, 10, 300},
                          {30, 20, 31, 2}, {30, 20, 30, 2},  {40, 20, 5, 255}, {40, 20, 9, 100000},
                          {9, 20, 9, 5},   {10, 20, 9, 100}, {3840, 2, 600, 3}};
    std::uint32_t seed = kSeed + 5000;
    for (const Case& c : cases) {
        Geometry column = ColumnShape(rng, c.count, c.length, c.span);
        Geometry row = RowShape(rng, c.length, c.count, c.span);
        column.tol = row.tol = c.tol;
        Check(column, ++seed);
        Check(row, ++seed);
    }
}

TEST_P(KernelDiffTest, NoLinesTouchNothing) {
    std::vector<std::uint8_t> src(64, 7), dst(64, 9);
    for (std::int32_t count : {0, -1})
        GetParam().filterLines({{dst.data(), 1, 8}, {src.data(), 1, 8}, 8, count}, {5, 2});
    EXPECT_EQ(dst, std::vector<std::uint8_t>(64, 9));
}

// ---- Whole channels and frames.


// One plane of `rows` rows of `rowBytes` bytes at a padded pitch, stored
// upside down (negative pitch) when asked.
struct Plane {
    std::vector<std::uint8_t> bytes;
    std::int32_t pitch = 0;
    std::ptrdiff_t first = 0;

    Plane(std::int32_t rowBytes, std::int32_t rows, std::int32_t padding, bool upsideDown,
          std::mt19937& rng)
        : bytes(static_cast<std::size_t>(rowBytes + padding) * (rows - 1) + rowBytes),
          pitch(rowBytes + padding) {
        for (std::uint8_t& b : bytes) b = RandomByte(rng);
        if (upsideDown) {
            first = static_cast<std::ptrdiff_t>(pitch) * (rows - 1);
            pitch = -pitch;
        }
    }
    std::uint8_t* Row0() { return bytes.data() + first; }
    void Paint(std::int32_t rowBytes, std::int32_t rows, const Painter& paint) {
        for (std::int32_t i = 0; i < rows; ++i)
            for (std::int32_t j = 0; j < rowBytes; ++j)
                Row0()[static_cast<std::ptrdiff_t>(i) * pitch + j] = paint(i, j);
    }
};

// A frame of any of the five formats; its planes keep the random bytes they
// were made with outside the pixels.
struct Frame {
    std::int32_t type, width, height;
    std::vector<Plane> planes;  // main, then U and V for the planar formats

    Frame(std::int32_t type_, std::int32_t width_, std::int32_t height_, std::int32_t padding,
          bool upsideDown, std::mt19937& rng)
        : type(type_), width(width_), height(height_) {
        planes.emplace_back(width * pixel::BytesPerPixel(type), height, padding, upsideDown, rng);
        if (pixel::IsPlanar420(type))
            for (int i = 0; i < 2; ++i)
                planes.emplace_back(width / 2, height / 2, padding / 2, upsideDown, rng);
    }
    void Paint(const Painter& paint) {
        planes[0].Paint(width * pixel::BytesPerPixel(type), height, paint);
        for (std::size_t i = 1; i < planes.size(); ++i) planes[i].Paint(width / 2, height / 2, paint);
    }
    SourceView Source() {
        SourceView v;
        v.main = planes[0].Row0();
        v.pitch = planes[0].pitch;
        v.height = height;
        if (planes.size() == 3) {
            v.u = planes[1].Row0();
            v.v = planes[2].Row0();
            v.chromaPitch = planes[1].pitch;
            v.chromaRowSize = width / 2;
            v.chromaHeight = height / 2;
        }
        return v;
    }
    DestinationView Destination() {
        DestinationView v;
        v.main = planes[0].Row0();
        v.pitch = planes[0].pitch;
        if (planes.size() == 3) {
            v.u = planes[1].Row0();
            v.v = planes[2].Row0();
            v.chromaPitch = planes[1].pitch;
        }
        return v;
    }
    bool operator==(const Frame& o) const {
        for (std::size_t i = 0; i < planes.size(); ++i)
            if (planes[i].bytes != o.planes[i].bytes) return false;
        return true;
    }
};

TEST_P(KernelDiffTest, ProcessFrameOnEveryFormat) {
    std::mt19937 rng(kSeed + 3);
    for (std::uint32_t i = 0; i < 60; ++i) {
        const test::Format& format = test::kFormats[i % 5];
        const Content content = kContents[(i / 5) % 4];
        const std::int32_t width = Pick(rng, 40, 160) | 1;
        const std::int32_t height = Pick(rng, 40, 100);
        const std::int32_t largest = (width < height ? width : height) / 8;
        // Drawn in this order, as the seeds' cases were recorded.
        const std::int32_t span = OddSpan(rng, 5, largest);
        const std::int32_t uspan = OddSpan(rng, 5, largest);
        const std::int32_t vspan = OddSpan(rng, 5, largest);
        const std::int32_t tol = Pick(rng, 0, 10);
        const std::int32_t utol = Pick(rng, 0, 10);
        const std::int32_t vtol = Pick(rng, 0, 10);
        const std::uint32_t switches = 1 + rng() % 7;
        const Settings s{span, tol, (switches & 1) != 0, (switches & 2) != 0, (switches & 4) != 0,
                         uspan, utol, vspan, vtol};
        const std::int32_t padding = Pick(rng, 0, 12);
        const bool upsideDown = rng() % 3 == 0;

        Frame src(format.type, width, height, padding, upsideDown, rng);
        src.Paint(Painter{content, static_cast<double>(rng() % 100), &rng});
        Frame expected(format.type, width, height, padding + 3, !upsideDown, rng);
        Frame actual = expected;
        std::vector<std::uint8_t> scratch(ScratchBytes(s, format.type, width, height));
        ProcessFrame(s, width, format.type, scratch.data(), src.Source(), expected.Destination(),
                     RowBlockCopy{}, &FilterLinesReference);
        ProcessFrame(s, width, format.type, scratch.data(), src.Source(), actual.Destination(),
                     RowBlockCopy{}, GetParam().filterLines);
        ASSERT_TRUE(actual == expected)
            << GetParam().name << " " << format.name << " " << width << "x" << height
            << " case " << i << " content " << static_cast<int>(content) << " switches "
            << switches << " spans " << s.span << "/" << s.uspan << "/" << s.vspan;
    }
}

// FilterChannel on one interleaved channel of a 4K-wide frame with the
// largest span such a frame allows.
TEST_P(KernelDiffTest, FilterChannelOnA4KWideInterleavedChannel) {
    std::mt19937 rng(kSeed + 4);
    const std::int32_t width = 3840, height = 48, step = 3, span = 269;
    for (std::int32_t offset = 0; offset < step; ++offset) {
        Plane src(width * step, height, 5, false, rng);
        src.Paint(width * step, height, Painter{Content::kSmooth, 1.0 + offset, &rng});
        Plane expected(width * step, height, 7, offset == 1, rng);
        Plane actual = expected;
        std::vector<std::uint8_t> scratch(static_cast<std::size_t>(width) * height);
        FilterChannel(scratch.data(),
                      {src.Row0() + offset, src.pitch, expected.Row0() + offset, expected.pitch,
                       step, width, height},
                      {span, 4}, &FilterLinesReference);
        FilterChannel(scratch.data(),
                      {src.Row0() + offset, src.pitch, actual.Row0() + offset, actual.pitch, step,
                       width, height},
                      {span, 4}, GetParam().filterLines);
        EXPECT_TRUE(actual.bytes == expected.bytes) << GetParam().name << " offset " << offset;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelDiffTest, ::testing::ValuesIn(FastKernels()),
                         [](const ::testing::TestParamInfo<LineKernel>& info) {
                             return std::string(info.param.name);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(KernelDiffTest);

// ---- The division the vector lanes use, over every sum a window can have.

TEST(LineDivisionTest, SixteenBitMagicIsExactForEveryOddSpanUpTo257) {
    for (std::int32_t span = 3; span <= kMaxSpan16; span += 2) {
        DivisionMagic16 magic{};
        ASSERT_TRUE(FindDivisionMagic16(span, &magic)) << "span " << span;
        for (std::int32_t sum = 0; sum <= 255 * span; ++sum)
            ASSERT_EQ(DivideWithMagic16(sum, magic), sum / span) << "span " << span << " sum " << sum;
    }
}

TEST(LineDivisionTest, SixteenBitMagicRefusesSpansItCannotServe) {
    DivisionMagic16 magic{};
    for (std::int32_t span : {1, 2, 8, 258, 259})
        EXPECT_FALSE(FindDivisionMagic16(span, &magic)) << "span " << span;
}

TEST(LineDivisionTest, ThirtyTwoBitMagicIsExactForEveryOddSpanUpToTheVectorLimit) {
    for (std::int32_t span = 3; span <= kMaxVectorSpan; span += 2)
        for (std::int32_t sum = 0; sum <= 255 * span; ++sum)
            ASSERT_EQ(DivideWithMagic32(sum, DivisionMagic32(span)), sum / span)
                << "span " << span << " sum " << sum;
}

// Sums of 16-bit samples: all sums are too many, so every sum one below and
// at a multiple of the span (where a quotient that is off shows first), and
// the whole top of the range, where the error of the multiplier is largest.
TEST(LineDivisionTest, ThirtyTwoBitMagicIsExactForWideSumsUpToTheWideVectorLimit) {
    for (std::int32_t span = 3; span <= kMaxWideVectorSpan; span += 2) {
        const std::uint32_t magic = DivisionMagic32(span);
        const std::int32_t top = 65535 * span;
        for (std::int32_t q = 1; q <= 65535; ++q) {
            ASSERT_EQ(DivideWithMagic32(q * span - 1, magic), q - 1) << "span " << span;
            ASSERT_EQ(DivideWithMagic32(q * span, magic), q) << "span " << span;
        }
        for (std::int32_t sum = top - 4096; sum <= top; ++sum)
            ASSERT_EQ(DivideWithMagic32(sum, magic), sum / span) << "span " << span << " sum " << sum;
    }
}

// The float division truncates a product that grows with the sum, so for
// each quotient q it is exact when it is at the last sum below q * span and
// at q * span itself. Checked under every rounding mode the product may meet.
TEST(LineDivisionTest, ReciprocalIsExactForWideSumsUpToItsSpanInEveryRoundingMode) {
    const int modeBefore = std::fegetround();
    for (int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        ASSERT_EQ(std::fesetround(mode), 0);
        for (std::int32_t span = 3; span <= kMaxReciprocalSpan; span += 2) {
            const float reciprocal = DivisionReciprocal(span);
            for (std::int32_t q = 1; q <= 65535; ++q) {
                if (DivideWithReciprocal(q * span - 1, reciprocal) == q - 1 &&
                    DivideWithReciprocal(q * span, reciprocal) == q)
                    continue;
                std::fesetround(modeBefore);
                FAIL() << "mode " << mode << " span " << span << " quotient " << q;
            }
        }
    }
    std::fesetround(modeBefore);
}

}  // namespace
}  // namespace harnox
