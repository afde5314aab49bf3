// Every pixel format the library takes arrives in the host frame as ffmpeg's
// own conversion to the host layout has it, and goes back out unchanged;
// every other format is refused with a message that names it.
#include <gtest/gtest.h>

#include <tuple>

#include "cli/media/media_reader.h"
#include "media_fixture.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

// Three frames of noisy video in format, alpha varying too, as raw samples
// in nut.
std::string MakeRaw(const TempDir& dir, const std::string& format, const std::string& size = "64x48") {
    const std::string path = dir.File(format + ".nut");
    // Alpha 200 through rgba, then per-frame noise on every component, gives varying alpha and
    // colour before -pix_fmt converts to the format under test; rawvideo in nut stores those
    // samples unencoded.
    Ffmpeg({"-f", "lavfi", "-i",
            "testsrc2=size=" + size + ":rate=25:alpha=200,format=rgba,noise=alls=30:allf=t", "-frames:v",
            "3", "-pix_fmt", format, "-c:v", "rawvideo", "-f", "nut", path});
    return path;
}

// One supported format: what the host must report it as, the ffmpeg format whose raw bytes equal
// the host frame, and whether host rows run bottom-up.
struct Mapped {
    const char* format;
    cli::PixelFormat host;
    // When null, the raw output in the input's own format is the expected host frame.
    const char* hostLayout;  // the ffmpeg format laid out as the host's; null: format itself
    bool bottomUp;
    // The format both files are compared in after the round trip; null: their
    // own, which the output must have; "": as decoded. Padding bytes that mean
    // nothing leave the output opaque; nut calls yuvj420p yuv420p.
    const char* compareAs = nullptr;
};

class MappedFormats : public ::testing::TestWithParam<Mapped> {};
// Names a failing case by its format.
void PrintTo(const Mapped& c, std::ostream* os) { *os << c.format; }

TEST_P(MappedFormats, HostFrameEqualsFfmpegConversion) {
    const Mapped& m = GetParam();
    TempDir dir;
    const std::string input = MakeRaw(dir, m.format);
    cli::PixelFormat host;
    const std::string frames = ReadHostFrames(input, &host);
    EXPECT_EQ(host, m.host);
    std::vector<std::string> args = {"-i", input};
    // Bottom-up host layouts are matched by flipping ffmpeg's picture first; e.g. rgb24 is
    // expected as the input flipped and converted to bgr24.
    if (m.bottomUp) args.insert(args.end(), {"-vf", "vflip"});
    if (m.hostLayout) args.insert(args.end(), {"-pix_fmt", m.hostLayout});
    // Raw output concatenates the frames one after another, as ReadHostFrames does.
    args.insert(args.end(), {"-f", "rawvideo", "-"});
    const std::string expected = Ffmpeg(args);
    // Sizes are asserted first so a mismatch reports two lengths, and the comparison below uses
    // EXPECT_TRUE so two long byte strings are never printed.
    ASSERT_EQ(frames.size(), expected.size());
    EXPECT_TRUE(frames == expected);
}

TEST_P(MappedFormats, RoundTripIsExact) {
    const Mapped& m = GetParam();
    TempDir dir;
    const std::string input = MakeRaw(dir, m.format);
    media::MediaOutputOptions options;
    options.path = dir.File("out.nut");
    options.encoder = "rawvideo";  // takes every format as it is
    const CopyResult copied = CopyThrough(input, options);
    ASSERT_EQ(copied.fault, "");
    const std::string written = Probe(options.path, {"-show_entries", "stream=pix_fmt"});
    // bgr0 is compared as bgr24, dropping its padding byte; "" hashes each file as decoded.
    const std::string compareAs = m.compareAs ? m.compareAs : m.format;
    if (!m.compareAs) {
        // The written format is checked only when no other comparison format was named.
        EXPECT_EQ(written, m.format);
    }
    // Hashes drops the pts, so only the pictures must match.
    EXPECT_EQ(Hashes(FrameHashes(options.path, compareAs)), Hashes(FrameHashes(input, compareAs)));
}

INSTANTIATE_TEST_SUITE_P(
    Media, MappedFormats,
    ::testing::Values(Mapped{"yuv420p", cli::PixelFormat::YV12, "yuv420p", false},
                      Mapped{"yuvj420p", cli::PixelFormat::YV12, nullptr, false, ""},
                      Mapped{"nv12", cli::PixelFormat::YV12, "yuv420p", false},
                      Mapped{"nv21", cli::PixelFormat::YV12, "yuv420p", false},
                      Mapped{"yuv422p", cli::PixelFormat{cli::Layout::YUV422, 8}, "yuv422p", false},
                      Mapped{"yuvj422p", cli::PixelFormat{cli::Layout::YUV422, 8}, "yuv422p", false, ""},
                      Mapped{"yuyv422", cli::PixelFormat{cli::Layout::YUV422, 8}, "yuv422p", false},
                      Mapped{"uyvy422", cli::PixelFormat{cli::Layout::YUV422, 8}, "yuv422p", false},
                      Mapped{"bgr24", cli::PixelFormat::RGB24, "bgr24", true},
                      Mapped{"rgb24", cli::PixelFormat::RGB24, "bgr24", true},
                      Mapped{"gbrp", cli::PixelFormat::RGB24, "bgr24", true},
                      Mapped{"bgra", cli::PixelFormat::RGB32, "bgra", true},
                      Mapped{"rgba", cli::PixelFormat::RGB32, "bgra", true},
                      Mapped{"argb", cli::PixelFormat::RGB32, "bgra", true},
                      Mapped{"abgr", cli::PixelFormat::RGB32, "bgra", true},
                      Mapped{"gbrap", cli::PixelFormat::RGB32, "bgra", true},
                      Mapped{"bgr0", cli::PixelFormat::RGB32, "bgra", true, "bgr24"},
                      Mapped{"rgb0", cli::PixelFormat::RGB32, "bgra", true, "bgr24"},
                      Mapped{"0rgb", cli::PixelFormat::RGB32, "bgra", true, "bgr24"},
                      Mapped{"0bgr", cli::PixelFormat::RGB32, "bgra", true, "bgr24"},
                      Mapped{"pal8", cli::PixelFormat::RGB32, "bgra", true, "bgra"},
                      Mapped{"yuv420p10le", {cli::Layout::YUV420, 10}, nullptr, false},
                      Mapped{"yuv422p12be", {cli::Layout::YUV422, 12}, "yuv422p12le", false},
                      Mapped{"yuvj444p", {cli::Layout::YUV444, 8}, nullptr, false, ""},
                      Mapped{"yuv411p", {cli::Layout::YUV411, 8}, nullptr, false},
                      Mapped{"yuv440p", {cli::Layout::YUV440, 8}, nullptr, false},
                      Mapped{"gray12le", {cli::Layout::Grey, 12}, nullptr, false},
                      Mapped{"gray16be", {cli::Layout::Grey, 16}, "gray16le", false},
                      Mapped{"yuva420p16le", {cli::Layout::YUVA420, 16}, nullptr, false},
                      Mapped{"yuva444p9be", {cli::Layout::YUVA444, 9}, "yuva444p9le", false},
                      Mapped{"gbrp10le", {cli::Layout::RGBP, 10}, nullptr, false},
                      Mapped{"gbrap16be", {cli::Layout::RGBAP, 16}, "gbrap16le", false},
                      Mapped{"rgb48le", {cli::Layout::BGR, 16}, "bgr48le", true},
                      Mapped{"bgra64be", {cli::Layout::BGRA, 16}, "bgra64le", true}),
    [](const ::testing::TestParamInfo<Mapped>& info) {
        // Gives test names such as f_yuv420p or f_0rgb.
        return std::string("f_") + info.param.format;
    });

TEST(MappedFormats, I420IsYv12WithTheChromaPlanesInTheirOwnOrder) {
    TempDir dir;
    const std::string input = MakeRaw(dir, "nv12");
    cli::PixelFormat host;
    // The host frame's planes are given by pointer, so the bytes are the same.
    EXPECT_EQ(ReadHostFrames(input, &host, true), ReadHostFrames(input));
    EXPECT_EQ(host, cli::PixelFormat::I420);
}

// The text expected in parentheses after the format's name in the fault.
struct Refused {
    const char* format;
    const char* reason;
};

class RefusedFormats : public ::testing::TestWithParam<Refused> {};
void PrintTo(const Refused& c, std::ostream* os) { *os << c.format; }

TEST_P(RefusedFormats, HeaderFaultNamesTheFormat) {
    TempDir dir;
    const std::string input = MakeRaw(dir, GetParam().format);
    CopyResult copied = CopyThrough(input, WriteTo(dir.File("out.nut")));
    // For rgb565le the fault must contain "pixel format rgb565le (bit-packed)".
    EXPECT_NE(copied.fault.find(std::string("pixel format ") + GetParam().format + " (" +
                                GetParam().reason + ")"),
              std::string::npos)
        << copied.fault;
    EXPECT_NE(copied.fault.find("harnox takes video of 8 to 16-bit integer samples"), std::string::npos)
        << copied.fault;
    // A refused input leaves no output file behind.
    EXPECT_FALSE(Exists(dir.File("out.nut")));
}

INSTANTIATE_TEST_SUITE_P(Media, RefusedFormats,
                         ::testing::Values(Refused{"rgb565le", "bit-packed"},
                                           Refused{"bgr8", "bit-packed"},
                                           Refused{"monow", "bit-packed"},
                                           Refused{"yuv410p", "4:1:0"},
                                           Refused{"xyz12le", "XYZ"}),
                         [](const ::testing::TestParamInfo<Refused>& info) {
                             return std::string("f_") + info.param.format;
                         });

// Subsampled chroma that does not divide the picture: the host's planes
// hold the sizes rounded down and the samples beyond them go back out as
// they came in, for each subsampling and each way of storing it.
TEST(OddSizes, RoundTripIsExact) {
    // Each size leaves a remainder only in the direction its chroma is subsampled: odd width and
    // height for 4:2:0, odd width for 4:2:2, a width of 66 (not a multiple of 4) for 4:1:1, odd
    // height for 4:4:0.
    const std::pair<const char*, const char*> cases[] = {
        {"yuv420p10le", "63x47"}, {"nv12", "63x47"},    {"yuv422p12be", "63x48"},   {"yuv422p", "63x48"},
        {"yuv411p", "66x48"},     {"yuv440p", "64x47"}, {"yuva420p", "63x47"}, {"nv21", "64x47"},
    };
    for (const auto& [format, size] : cases) {
        SCOPED_TRACE(std::string(format) + " " + size);
        TempDir dir;
        const std::string input = MakeRaw(dir, format, size);
        media::MediaOutputOptions options = WriteTo(dir.File("out.nut"), "rawvideo");
        const CopyResult copied = CopyThrough(input, options);
        ASSERT_EQ(copied.fault, "");
        // Each case is hashed in its own format, so the samples beyond the rounded-down planes
        // must match too.
        EXPECT_EQ(Hashes(FrameHashes(options.path, format)), Hashes(FrameHashes(input, format)));
    }
}

TEST(RefusedInputs, NoVideoStream) {
    TempDir dir;
    const std::string input = dir.File("sound.mka");
    // A file with only a FLAC sine, so there is a container but no video stream.
    Ffmpeg({"-f", "lavfi", "-i", "sine=duration=0.2", "-c:a", "flac", input});
    const CopyResult copied = CopyThrough(input, WriteTo(dir.File("out.mkv")));
    EXPECT_NE(copied.fault.find("no video stream"), std::string::npos) << copied.fault;
}

TEST(RefusedInputs, NotMediaAtAll) {
    TempDir dir;
    const std::string input = dir.File("notes.txt");
    // 4000 bytes of 'x' carry no container signature, and the fault must name the raw stream
    // formats that were tried last.
    WriteFile(input, std::string(4000, 'x'));
    const CopyResult copied = CopyThrough(input, WriteTo(dir.File("out.mkv")));
    EXPECT_NE(copied.fault.find("not a Y4M, PPM or PAM stream"), std::string::npos) << copied.fault;
}

}  // namespace
}  // namespace test
}  // namespace harnox
