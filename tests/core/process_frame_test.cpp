#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/pixel_type.h"
#include "core/process_frame.h"
#include "formats.h"
#include "line_model.h"

namespace harnox {
namespace {

using test::Format;
using test::kFormats;
using test::Matrix;

// The plain row copy, counting its calls.
struct CountingCopy final : BlockCopy {
    mutable int calls = 0;
    void operator()(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                    std::int32_t srcPitch, std::int32_t rowSize, std::int32_t rows) const override {
        ++calls;
        RowBlockCopy()(dst, dstPitch, src, srcPitch, rowSize, rows);
    }
};

// Where one channel lies in a frame buffer, and which switch governs it
// (-1: the fourth byte of RGB32, never filtered).
struct ChannelPlace {
    std::ptrdiff_t offset;
    int pitch, step, cols, rows, which;
};

// A whole frame in one buffer, every byte outside the channels padding.
struct Frame {
    std::int32_t pixelType;
    int width, height;
    std::vector<std::uint8_t> bytes;
    std::vector<ChannelPlace> channels;
    std::ptrdiff_t main = 0, u = 0, v = 0;
    int pitch = 0, chromaPitch = 0;

    SourceView Source() const {
        const std::uint8_t* b = bytes.data();
        const int cw = chromaPitch ? RowBytes() / 2 : 0;
        const int ch = chromaPitch ? height / 2 : 0;
        return SourceView{b + main, pitch, height, b + u, b + v, chromaPitch, cw, ch};
    }
    DestinationView Destination() {
        std::uint8_t* b = bytes.data();
        return DestinationView{b + main, pitch, 0, b + u, b + v, chromaPitch, 0, 0};
    }
    int RowBytes() const { return width * pixel::BytesPerPixel(pixelType); }

    Matrix Extract(const ChannelPlace& c) const {
        Matrix m = test::MakeMatrix(c.rows, c.cols);
        for (int i = 0; i < c.rows; ++i)
            for (int j = 0; j < c.cols; ++j)
                m(i, j) = bytes[c.offset + static_cast<std::ptrdiff_t>(i) * c.pitch + j * c.step];
        return m;
    }
    void Insert(const ChannelPlace& c, const Matrix& m) {
        for (int i = 0; i < c.rows; ++i)
            for (int j = 0; j < c.cols; ++j)
                bytes[c.offset + static_cast<std::ptrdiff_t>(i) * c.pitch + j * c.step] = m(i, j);
    }
};

// Lays out a frame with rows padded by `padding` bytes (chroma rows by two
// fewer); planar chroma planes go before the Y plane when chromaFirst, so that
// only their addresses can find them.
Frame MakeFrame(std::int32_t pixelType, int width, int height, bool chromaFirst,
                bool noChroma = false, int padding = 7) {
    Frame f{pixelType, width, height, {}, {}};
    const int bpp = pixel::BytesPerPixel(pixelType);
    f.pitch = width * bpp + padding;
    const std::ptrdiff_t mainSize = static_cast<std::ptrdiff_t>(f.pitch) * height;
    if (pixel::IsPlanar420(pixelType)) {
        const int cw = width / 2, ch = height / 2;
        f.chromaPitch = noChroma ? 0 : cw + padding - 2;
        const std::ptrdiff_t chromaSize = static_cast<std::ptrdiff_t>(cw + padding - 2) * ch;
        std::ptrdiff_t first = chromaFirst ? 0 : mainSize;
        f.main = chromaFirst ? 2 * chromaSize : 0;
        // YV12 keeps V before U, I420 U before V.
        const bool vFirst = pixelType == pixel::kYV12;
        f.v = vFirst ? first : first + chromaSize;
        f.u = vFirst ? first + chromaSize : first;
        f.bytes.resize(mainSize + 2 * chromaSize);
        f.channels.push_back({f.main, f.pitch, 1, width, height, 0});
        if (!noChroma) {
            f.channels.push_back({f.u, f.chromaPitch, 1, cw, ch, 1});
            f.channels.push_back({f.v, f.chromaPitch, 1, cw, ch, 2});
        }
    } else {
        f.bytes.resize(mainSize);
        if (pixelType == pixel::kYUY2) {
            f.channels.push_back({0, f.pitch, 2, width, height, 0});
            f.channels.push_back({1, f.pitch, 4, width / 2, height, 1});
            f.channels.push_back({3, f.pitch, 4, width / 2, height, 2});
        } else {
            for (int k = 0; k < 3; ++k) f.channels.push_back({k, f.pitch, bpp, width, height, k});
            if (bpp == 4) f.channels.push_back({3, f.pitch, 4, width, height, -1});
        }
    }
    return f;
}

// What the destination must hold: the canary everywhere, each switched-on
// channel filtered with its own window and tolerance, every other channel
// copied. The two frames list the same channels, each in its own layout.
std::vector<std::uint8_t> Expected(const Frame& src, Frame dst, const Settings& s) {
    for (std::size_t k = 0; k < src.channels.size(); ++k) {
        const ChannelPlace& c = src.channels[k];
        const Matrix m = src.Extract(c);
        const bool on[] = {s.ry, s.gu, s.bv};
        const int spans[] = {s.span, s.uspan, s.vspan}, tols[] = {s.tol, s.utol, s.vtol};
        dst.Insert(dst.channels[k], c.which >= 0 && on[c.which]
                                        ? test::ModelChannel(m, spans[c.which], tols[c.which])
                                        : m);
    }
    return dst.bytes;
}

class ProcessFrameTest : public ::testing::TestWithParam<LineKernel> {};

TEST_P(ProcessFrameTest, EveryFormatAndSwitchFiltersOrCopiesEachChannel) {
    std::mt19937 rng(2024);
    for (const Format& format : kFormats) {
        for (int switches = 0; switches < 8; ++switches) {
            // A window and a tolerance of its own for each channel: span, tol,
            // ry, gu, bv, uspan, utol, vspan, vtol.
            const Settings s{5, 3, (switches & 1) != 0, (switches & 2) != 0, (switches & 4) != 0,
                             7, 9, 9, 6};
            // 42 wide gives planar chroma rows of 21 samples. The destination
            // has pitches and a plane order of its own.
            Frame src = MakeFrame(format.type, 42, 40, switches % 2 == 0);
            test::FillMixed(src.bytes, rng);
            Frame dst = MakeFrame(format.type, 42, 40, switches % 2 != 0, false, 19);
            std::fill(dst.bytes.begin(), dst.bytes.end(), 0xD7);
            const std::vector<std::uint8_t> expected = Expected(src, dst, s);

            std::vector<std::uint8_t> scratch(ScratchBytes(s, format.type, 42, 40));
            CountingCopy copy;
            ProcessFrame(s, 42, format.type, scratch.data(), src.Source(), dst.Destination(), copy,
                         GetParam().filterLines);
            EXPECT_EQ(dst.bytes, expected) << format.name << " ry/gu/bv " << (switches & 1)
                                           << (switches >> 1 & 1) << (switches >> 2 & 1);
            if (pixel::IsPlanar420(format.type)) {
                // Unfiltered planes go through the block copy, one call each.
                const int off = !s.ry + !s.gu + !s.bv;
                EXPECT_EQ(copy.calls, off) << format.name;
            } else {
                EXPECT_EQ(copy.calls, 0) << format.name;
            }
        }
    }
}

// Without a chroma pitch the chroma planes have no samples: nothing of them
// is read or written, and the Y plane is still filtered.
TEST_P(ProcessFrameTest, PlanarFrameWithoutChromaPitch) {
    std::mt19937 rng(8);
    for (std::int32_t type : {pixel::kYV12, pixel::kI420}) {
        Frame src = MakeFrame(type, 48, 40, false, true);
        test::FillMixed(src.bytes, rng);
        Frame dst = MakeFrame(type, 48, 40, false, true);
        std::fill(dst.bytes.begin(), dst.bytes.end(), 0x42);
        for (bool chromaOn : {true, false}) {
            const Settings s{5, 3, true, chromaOn, chromaOn, 7, 9, 9, 6};
            const std::vector<std::uint8_t> expected = Expected(src, dst, s);
            std::vector<std::uint8_t> scratch(ScratchBytes(s, type, 48, 40));
            ProcessFrame(s, 48, type, scratch.data(), src.Source(), dst.Destination(), RowBlockCopy(),
                         GetParam().filterLines);
            EXPECT_EQ(dst.bytes, expected);
        }
    }
}

// Interleaved frames of odd and even widths (an odd YUY2 frame's last pixel
// has no pair: its luma is filtered, its chroma byte left alone), tall enough
// for many windows, under every switch.
TEST_P(ProcessFrameTest, InterleavedFramesOfRandomSizes) {
    std::mt19937 rng(515);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    for (int i = 0; i < 36; ++i) {
        const std::int32_t type = std::vector<std::int32_t>{pixel::kBGR24, pixel::kBGR32,
                                                            pixel::kYUY2}[i % 3];
        const int switches = pick(0, 7);
        const Settings s{pick(2, 6) * 2 + 1, pick(0, 8), (switches & 1) != 0, (switches & 2) != 0,
                         (switches & 4) != 0, 5, pick(0, 8), 7, pick(0, 8)};
        const int width = pick(14, 120), height = pick(14, 300);
        Frame src = MakeFrame(type, width, height, false, false, pick(0, 9));
        test::FillMixed(src.bytes, rng);
        Frame dst = MakeFrame(type, width, height, false, false, pick(0, 9));
        std::fill(dst.bytes.begin(), dst.bytes.end(), 0xD7);
        const std::vector<std::uint8_t> expected = Expected(src, dst, s);
        std::vector<std::uint8_t> scratch(ScratchBytes(s, type, width, height));
        test::FillMixed(scratch, rng);
        ProcessFrame(s, width, type, scratch.data(), src.Source(), dst.Destination(),
                     RowBlockCopy(), GetParam().filterLines);
        EXPECT_EQ(dst.bytes, expected) << "case " << i << ": " << width << "x" << height
                                       << " type " << type << " switches " << switches;
    }
}

// Bands of any height give the frame that one band gives, and that is the
// line model's frame: bands of one row, of a window's half, of a whole window,
// one row short of the frame and the frame itself, and the height ProcessFrame
// picks (0), with a window of its own in each channel, under every switch. An
// even window (whose running sum the model does not follow) takes the frame as
// one band. Scratch of the size ScratchBytes gives for the band height is
// enough: the bytes after it stay as they were.
TEST_P(ProcessFrameTest, BandsOfAnyHeightGiveTheWholeFrame) {
    struct Case {
        std::int32_t type;
        int width, height;
        int span, uspan, vspan;
    };
    const Case cases[] = {
        {pixel::kYUY2, 19, 31, 5, 9, 7},   {pixel::kYUY2, 20, 26, 11, 5, 5},
        {pixel::kBGR24, 17, 29, 7, 5, 13}, {pixel::kBGR32, 18, 27, 5, 11, 9},
        {pixel::kYUY2, 21, 24, 5, 6, 7},   {pixel::kBGR24, 16, 12, 15, 5, 7},
    };
    constexpr std::uint8_t kCanary = 0x5A;
    std::mt19937 rng(3131);
    for (const Case& c : cases) {
        for (int switches = 0; switches < 8; ++switches) {
            const Settings s{c.span, 4, (switches & 1) != 0, (switches & 2) != 0,
                             (switches & 4) != 0, c.uspan, 6, c.vspan, 3};
            Frame src = MakeFrame(c.type, c.width, c.height, false, false, 3);
            test::FillMixed(src.bytes, rng);
            Frame dst = MakeFrame(c.type, c.width, c.height, false, false, 5);
            std::fill(dst.bytes.begin(), dst.bytes.end(), 0xD7);
            const bool odd = c.span % 2 && c.uspan % 2 && c.vspan % 2;
            std::vector<std::uint8_t> expected = Expected(src, dst, s);
            const int h = c.span / 2;
            for (int bandRows : {c.height, 1, 2, h, c.span, c.uspan + 1, c.height - 1, 0}) {
                const std::uint64_t need = ScratchBytes(s, c.type, c.width, c.height, bandRows);
                std::vector<std::uint8_t> scratch(need + 64, kCanary);
                std::fill(scratch.begin(), scratch.begin() + need, 0x11);
                Frame out = dst;
                ProcessFrameInBands(s, c.width, c.type, scratch.data(), src.Source(),
                                    out.Destination(), RowBlockCopy(), bandRows,
                                    GetParam().filterLines);
                if (!odd && bandRows == c.height) expected = out.bytes;
                EXPECT_EQ(out.bytes, expected)
                    << c.width << "x" << c.height << " type " << c.type << " switches "
                    << switches << " bands of " << bandRows;
                EXPECT_EQ(std::count(scratch.begin() + need, scratch.end(), kCanary), 64)
                    << c.width << "x" << c.height << " type " << c.type << " switches "
                    << switches << " bands of " << bandRows;
            }
        }
    }
}

// Scratch carries nothing from one frame to the next.
TEST_P(ProcessFrameTest, SameSourceTwiceGivesTheSameFrame) {
    std::mt19937 rng(77);
    for (const Format& format : kFormats) {
        Frame src = MakeFrame(format.type, 64, 48, false);
        test::FillMixed(src.bytes, rng);
        Frame first = MakeFrame(format.type, 64, 48, false);
        Frame second = first;
        const Settings s{5, 3, true, true, true, 7, 9, 9, 6};
        std::vector<std::uint8_t> scratch(ScratchBytes(s, format.type, 64, 48));
        ProcessFrame(s, 64, format.type, scratch.data(), src.Source(), first.Destination(),
                     RowBlockCopy(), GetParam().filterLines);
        test::FillMixed(scratch, rng);
        ProcessFrame(s, 64, format.type, scratch.data(), src.Source(), second.Destination(),
                     RowBlockCopy(), GetParam().filterLines);
        EXPECT_EQ(first.bytes, second.bytes) << format.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, ProcessFrameTest, ::testing::ValuesIn(SupportedKernels()),
                         [](const ::testing::TestParamInfo<LineKernel>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace harnox
