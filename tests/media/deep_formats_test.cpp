// Every pixel format of 9 to 16-bit samples, and the 8-bit ones beyond the
// version-2 host's, moves into the host frame as ffmpeg's own conversion to
// the host's layout has it and back out byte for byte. Most of them no
// container holds as raw video, so ffmpeg hands over raw frames directly.
#include <gtest/gtest.h>

#include "cli/media/ffmpeg_ptr.h"
#include "cli/media/pixel_copy.h"
#include "media_fixture.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

using cli::Layout;
using cli::PixelFormat;

constexpr int kWidth = 64;
constexpr int kHeight = 48;

struct Deep {
    const char* format;
    PixelFormat host;
    const char* hostAs;  // the host frame's planes as ffmpeg names them
    bool bottomUp = false;
    // ffmpeg's own conversion where swscale is not exact: packed RGBA of 16
    // bits it rounds, so its red and blue are swapped by a filter instead;
    // grey it would take as full range.
    const char* filter = "";
};

constexpr char kSwapRedBlue[] = "colorchannelmixer=rr=0:rb=1:br=1:bb=0";
constexpr char kKeepRange[] = "scale=in_range=full:out_range=full";

void PrintTo(const Deep& c, std::ostream* os) { *os << c.format; }

// One noisy frame, alpha varying too, as ffmpeg writes format raw.
std::string RawFrame(const std::string& format) {
    return Ffmpeg({"-f", "lavfi", "-i",
                   "testsrc2=size=64x48:alpha=200,format=rgba,noise=alls=30:allf=t", "-frames:v",
                   "1", "-pix_fmt", format, "-f", "rawvideo", "-"});
}

// The host frame as ffmpeg's conversion of raw gives it.
std::string Expected(const std::string& raw, const Deep& c) {
    TempDir dir;
    const std::string path = dir.File("frame.raw");
    WriteFile(path, raw);
    std::vector<std::string> args = {"-f", "rawvideo", "-pix_fmt", c.format, "-s", "64x48", "-i", path};
    std::string filters = c.filter;
    if (c.bottomUp) filters += std::string(filters.empty() ? "" : ",") + "vflip";
    if (!filters.empty()) args.insert(args.end(), {"-vf", filters});
    args.insert(args.end(), {"-pix_fmt", c.hostAs, "-f", "rawvideo", "-"});
    return Ffmpeg(args);
}

// raw laid out in an FFmpeg frame of format, as a decoder hands it over.
media::FramePtr FrameOf(const std::string& raw, AVPixelFormat format) {
    media::FramePtr frame = media::MakeFrame();
    frame->format = format;
    frame->width = kWidth;
    frame->height = kHeight;
    EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
    std::uint8_t* data[4] = {};
    int linesize[4] = {};
    av_image_fill_arrays(data, linesize, reinterpret_cast<const std::uint8_t*>(raw.data()), format,
                         kWidth, kHeight, 1);
    av_image_copy(frame->data, frame->linesize, const_cast<const std::uint8_t**>(data), linesize,
                  format, kWidth, kHeight);
    return frame;
}

std::string RawOf(const AVFrame& frame) {
    const auto format = static_cast<AVPixelFormat>(frame.format);
    std::string raw(static_cast<std::size_t>(av_image_get_buffer_size(format, kWidth, kHeight, 1)), '\0');
    av_image_copy_to_buffer(reinterpret_cast<std::uint8_t*>(&raw[0]), static_cast<int>(raw.size()),
                            frame.data, frame.linesize, format, kWidth, kHeight, 1);
    return raw;
}

class DeepFormats : public ::testing::TestWithParam<Deep> {};

TEST_P(DeepFormats, HostFrameEqualsFfmpegConversionAndGoesBackUnchanged) {
    const Deep& c = GetParam();
    const AVPixelFormat format = av_get_pix_fmt(c.format);
    const std::optional<media::PixelLayout> layout = media::ReadableLayout(format);
    ASSERT_TRUE(layout) << media::RefusalFor(format);
    EXPECT_EQ(layout->host, c.host) << cli::FormatName(layout->host);

    const std::string raw = RawFrame(c.format);
    cli::StreamInfo info;
    info.width = kWidth;
    info.height = kHeight;
    info.format = layout->host;
    HostFrame host(info);
    const Conversions& convert = BestConversions();
    media::CopyToHost(*FrameOf(raw, format), *layout, convert, host.in, nullptr);
    const std::string expected = Expected(raw, c);
    ASSERT_EQ(host.bytes.size(), expected.size());
    EXPECT_TRUE(std::string(host.bytes.begin(), host.bytes.end()) == expected);

    media::FramePtr back = media::MakeFrame();
    back->format = format;
    back->width = kWidth;
    back->height = kHeight;
    ASSERT_GE(av_frame_get_buffer(back.get(), 0), 0);
    media::CopyFromHost(host.out, layout->host, *layout, convert, *back, nullptr);
    EXPECT_TRUE(RawOf(*back) == raw);
}

INSTANTIATE_TEST_SUITE_P(
    Media, DeepFormats,
    ::testing::Values(
        Deep{"yuv420p10le", {Layout::YUV420, 10}, "yuv420p10le"},
        Deep{"yuv420p12be", {Layout::YUV420, 12}, "yuv420p12le"},
        Deep{"yuv420p16le", {Layout::YUV420, 16}, "yuv420p16le"},
        Deep{"yuv422p", {Layout::YUV422, 8}, "yuv422p"},
        Deep{"yuv422p9be", {Layout::YUV422, 9}, "yuv422p9le"},
        Deep{"yuv444p", {Layout::YUV444, 8}, "yuv444p"},
        Deep{"yuv444p14le", {Layout::YUV444, 14}, "yuv444p14le"},
        Deep{"yuvj444p", {Layout::YUV444, 8}, "yuvj444p"},
        Deep{"yuv411p", {Layout::YUV411, 8}, "yuv411p"},
        Deep{"yuv440p12le", {Layout::YUV440, 12}, "yuv440p12le"},
        Deep{"gray", {Layout::Grey, 8}, "gray"},
        Deep{"gray10be", {Layout::Grey, 10}, "gray10le"},
        Deep{"gray16le", {Layout::Grey, 16}, "gray16le"},
        Deep{"ya8", {Layout::GreyAlpha, 8}, "yuva444p", false, kKeepRange},
        Deep{"ya16be", {Layout::GreyAlpha, 16}, "yuva444p16le", false, kKeepRange},
        Deep{"yuva420p", {Layout::YUVA420, 8}, "yuva420p"},
        Deep{"yuva422p10be", {Layout::YUVA422, 10}, "yuva422p10le"},
        Deep{"yuva444p16le", {Layout::YUVA444, 16}, "yuva444p16le"},
        Deep{"gbrp10le", {Layout::RGBP, 10}, "gbrp10le"},
        Deep{"gbrp16be", {Layout::RGBP, 16}, "gbrp16le"},
        Deep{"gbrap12le", {Layout::RGBAP, 12}, "gbrap12le"},
        Deep{"nv12", {Layout::YUV420, 8}, "yuv420p"},
        Deep{"nv24", {Layout::YUV444, 8}, "yuv444p"},
        Deep{"nv42", {Layout::YUV444, 8}, "yuv444p"},
        Deep{"p010le", {Layout::YUV420, 10}, "yuv420p10le"},
        Deep{"p010be", {Layout::YUV420, 10}, "yuv420p10le"},
        Deep{"p016le", {Layout::YUV420, 16}, "yuv420p16le"},
        Deep{"p210le", {Layout::YUV422, 10}, "yuv422p10le"},
        Deep{"p216le", {Layout::YUV422, 16}, "yuv422p16le"},
        Deep{"p410le", {Layout::YUV444, 10}, "yuv444p10le"},
        Deep{"p416le", {Layout::YUV444, 16}, "yuv444p16le"},
        Deep{"yuyv422", {Layout::YUV422, 8}, "yuv422p"},
        Deep{"uyvy422", {Layout::YUV422, 8}, "yuv422p"},
        Deep{"yvyu422", {Layout::YUV422, 8}, "yuv422p"},
        Deep{"rgb48le", {Layout::BGR, 16}, "bgr48le", true},
        Deep{"bgr48be", {Layout::BGR, 16}, "bgr48le", true},
        Deep{"rgba64be", {Layout::BGRA, 16}, "rgba64le", true, kSwapRedBlue},
        Deep{"rgba64le", {Layout::BGRA, 16}, "rgba64le", true, kSwapRedBlue},
        Deep{"bgra64le", {Layout::BGRA, 16}, "bgra64le", true}),
    [](const ::testing::TestParamInfo<Deep>& info) { return std::string("f_") + info.param.format; });

// Formats no container holds raw, refused by name with the reason.
TEST(DeepFormats, FloatBayerAndBitPackedAreRefusedNamingTheFormat) {
    const std::pair<const char*, const char*> refused[] = {
        {"gbrpf32le", "floating point"}, {"grayf32le", "floating point"},
        {"bayer_rggb16le", "Bayer"},     {"x2rgb10le", "bit-packed"},
        {"uyyvyy411", "bit-packed"},
    };
    for (const auto& r : refused) {
        const AVPixelFormat format = av_get_pix_fmt(r.first);
        EXPECT_FALSE(media::ReadableLayout(format)) << r.first;
        EXPECT_NE(media::RefusalFor(format).find(std::string("pixel format ") + r.first + " (" + r.second + ")"),
                  std::string::npos)
            << media::RefusalFor(format);
    }
}

}  // namespace
}  // namespace test
}  // namespace harnox
