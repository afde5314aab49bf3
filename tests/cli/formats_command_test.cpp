// Every layout and depth of the stream formats through the built command:
// inputs made by ffmpeg, the result read back by ffmpeg in the input's own
// pixel format and compared with the reference line pass applied to each
// plane the filter takes (alpha and the odd edges of subsampled planes pass
// through).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "child_process.h"
#include "core/filter_lines.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

const char kFfmpeg[] = "/usr/bin/ffmpeg";
const char kFfprobe[] = "/usr/bin/ffprobe";
constexpr int kSpan = 5, kTol = 3, kFrames = 2;

enum class Stream { Y4m, Pgm, Ppm, Pam };

struct FormatCase {
    const char* pixFmt;      // ffmpeg's name of the samples as they are in the stream
    Stream stream;
    const char* y4mTag;      // the C tag of a Y4M stream
    int bits;
    int planes;              // planes of a Y4M stream, or channels of an image
    int shiftX, shiftY;      // the subsampling of planes 1 and 2 of a Y4M stream
    bool rgb;                // filtered from the bottom row up
    bool alpha;              // the last plane or channel passes through
    int width, height;
};

void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.pixFmt << " " << c.width; }

int SampleBytes(const FormatCase& c) { return c.bits > 8 ? 2 : 1; }

ChildResult RunTool(const std::vector<std::string>& argv) {
    ChildResult run = RunChild(argv);
    EXPECT_EQ(run.status, 0) << argv[0] << ": " << run.err;
    return run;
}

// A picture of gradients and fine detail, so that samples fall both within
// and beyond the tolerance, as raw frames in the case's pixel format.
std::string RawFrames(const FormatCase& c) {
    const std::string crop = std::to_string(c.width) + ":" + std::to_string(c.height) + ":0:0";
    return RunTool({kFfmpeg, "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25",
                "-vf", "format=gbrp,crop=" + crop + ":exact=1", "-frames:v",
                std::to_string(kFrames), "-pix_fmt", c.pixFmt, "-f", "rawvideo", "-"})
        .out;
}

// A plane's or channel's samples of one frame, and where they lie in it.
struct Plane {
    std::size_t offset, width, height, stride;  // stride: samples between neighbours
    std::size_t rowSamples;                     // samples from one row to the next
    bool filtered;
    std::size_t clipWidth, clipHeight;          // the part the filter sees
};

std::vector<Plane> PlanesOf(const FormatCase& c) {
    const auto w = static_cast<std::size_t>(c.width), h = static_cast<std::size_t>(c.height);
    std::vector<Plane> planes;
    if (c.stream != Stream::Y4m) {
        for (int k = 0; k < c.planes; ++k) {
            const bool kept = c.alpha && k == c.planes - 1;
            planes.push_back({static_cast<std::size_t>(k), w, h, static_cast<std::size_t>(c.planes),
                              w * static_cast<std::size_t>(c.planes), !kept, w, h});
        }
        return planes;
    }
    std::size_t offset = 0;
    for (int k = 0; k < c.planes; ++k) {
        const bool chroma = k == 1 || k == 2;
        const int sx = chroma ? c.shiftX : 0, sy = chroma ? c.shiftY : 0;
        const std::size_t pw = (w + (1u << sx) - 1) >> sx, ph = (h + (1u << sy) - 1) >> sy;
        const bool kept = c.alpha && k == c.planes - 1;
        planes.push_back({offset, pw, ph, 1, pw, !kept, w >> sx, h >> sy});
        offset += pw * ph;
    }
    return planes;
}

std::size_t FrameSamples(const FormatCase& c) {
    std::size_t samples = 0;
    for (const Plane& p : PlanesOf(c)) samples += p.width * p.height;
    return samples;
}

// Samples of a raw frame: little-endian in Y4M, big-endian in images.
std::vector<std::uint16_t> Decode(const FormatCase& c, const std::string& bytes) {
    std::vector<std::uint16_t> samples(bytes.size() / SampleBytes(c));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (SampleBytes(c) == 1) {
            samples[i] = static_cast<unsigned char>(bytes[i]);
            continue;
        }
        const auto a = static_cast<unsigned char>(bytes[2 * i]), b = static_cast<unsigned char>(bytes[2 * i + 1]);
        samples[i] = static_cast<std::uint16_t>(c.stream == Stream::Y4m ? a | b << 8 : b | a << 8);
    }
    return samples;
}

std::string Encode(const FormatCase& c, const std::vector<std::uint16_t>& samples) {
    std::string bytes;
    for (std::uint16_t s : samples) {
        if (SampleBytes(c) == 1) {
            bytes += static_cast<char>(s);
        } else if (c.stream == Stream::Y4m) {
            bytes += static_cast<char>(s & 255);
            bytes += static_cast<char>(s >> 8);
        } else {
            bytes += static_cast<char>(s >> 8);
            bytes += static_cast<char>(s & 255);
        }
    }
    return bytes;
}

// The channel pass: the reference line pass down the columns, then along
// the rows of its result.
std::vector<std::uint16_t> Reference(const std::vector<std::uint16_t>& in, int width, int height,
                                     int bits) {
    std::vector<std::uint16_t> columns = in, out = in;
    const LineWindow window{kSpan, kTol, bits};
    FilterWideLinesReference(
        {{columns.data(), width, 1}, {in.data(), width, 1}, height, width}, window);
    FilterWideLinesReference(
        {{out.data(), 1, width}, {columns.data(), 1, width}, width, height}, window);
    return out;
}

// What the filter makes of raw frames: each filtered plane's clip part
// through the reference, RGB with its rows upturned as the host holds it.
std::string Expected(const FormatCase& c, const std::string& raw) {
    const std::size_t frameBytes = FrameSamples(c) * static_cast<std::size_t>(SampleBytes(c));
    std::string result;
    for (std::size_t f = 0; f < raw.size() / frameBytes; ++f) {
        std::vector<std::uint16_t> samples = Decode(c, raw.substr(f * frameBytes, frameBytes));
        for (const Plane& p : PlanesOf(c)) {
            if (!p.filtered || p.clipWidth == 0 || p.clipHeight == 0) continue;
            auto at = [&](std::size_t x, std::size_t y) -> std::uint16_t& {
                const std::size_t row = c.rgb ? p.clipHeight - 1 - y : y;
                return samples[p.offset + row * p.rowSamples + x * p.stride];
            };
            std::vector<std::uint16_t> plane;
            for (std::size_t y = 0; y < p.clipHeight; ++y)
                for (std::size_t x = 0; x < p.clipWidth; ++x) plane.push_back(at(x, y));
            const std::vector<std::uint16_t> filtered =
                Reference(plane, static_cast<int>(p.clipWidth), static_cast<int>(p.clipHeight), c.bits);
            for (std::size_t y = 0; y < p.clipHeight; ++y)
                for (std::size_t x = 0; x < p.clipWidth; ++x) at(x, y) = filtered[y * p.clipWidth + x];
        }
        result += Encode(c, samples);
    }
    return result;
}

// The stream of raw frames: a Y4M header and FRAME lines written here (ffmpeg
// writes chroma rows of odd-width Y4M of more than 8 bits a byte short), or
// images by ffmpeg's own encoders.
std::string MakeInput(const FormatCase& c, const std::string& raw, const TempDir& dir) {
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    if (c.stream == Stream::Y4m) {
        const std::size_t frameBytes = FrameSamples(c) * static_cast<std::size_t>(SampleBytes(c));
        std::string y4m = "YUV4MPEG2 W" + std::to_string(c.width) + " H" + std::to_string(c.height) +
                          " F25:1 Ip A1:1 C" + c.y4mTag + "\n";
        for (std::size_t f = 0; f < raw.size() / frameBytes; ++f)
            y4m += "FRAME\n" + raw.substr(f * frameBytes, frameBytes);
        WriteFile(dir.File("in.y4m"), y4m);
        return dir.File("in.y4m");
    }
    const char* codec = c.stream == Stream::Pgm ? "pgm" : c.stream == Stream::Ppm ? "ppm" : "pam";
    WriteFile(dir.File("raw"), raw);
    const std::string in = dir.File(std::string("in.") + codec);
    RunTool({kFfmpeg, "-v", "error", "-f", "rawvideo", "-pix_fmt", c.pixFmt, "-s", size, "-i",
         dir.File("raw"), "-c:v", codec, "-f", "image2pipe", in});
    return in;
}

std::string PixelFormatOf(const std::string& path, const char* demuxer) {
    return RunTool({kFfprobe, "-v", "error", "-f", demuxer, "-select_streams", "v:0", "-show_entries",
                "stream=pix_fmt", "-of", "default=nw=1:nk=1", path})
        .out;
}

class StreamFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(StreamFormats, ComeOutInTheirOwnFormatFilteredAsTheReferenceFiltersTheirPlanes) {
    if (::access(kFfmpeg, X_OK) != 0 || ::access(kFfprobe, X_OK) != 0)
        GTEST_SKIP() << "no " << kFfmpeg;
    const FormatCase& c = GetParam();
    TempDir dir;
    const std::string raw = RawFrames(c);
    ASSERT_EQ(raw.size(), kFrames * FrameSamples(c) * static_cast<std::size_t>(SampleBytes(c)));
    const std::string in = MakeInput(c, raw, dir);
    const std::string out = dir.File("out") + in.substr(in.rfind('.'));
    const ChildResult run = RunChild({HARNOX_COMMAND, in, out, "span=" + std::to_string(kSpan),
                                      "tol=" + std::to_string(kTol)});
    ASSERT_EQ(run.status, 0) << run.err;
    const char* demuxer = c.stream == Stream::Y4m ? "yuv4mpegpipe" : "image2pipe";
    EXPECT_EQ(PixelFormatOf(out, demuxer), PixelFormatOf(in, demuxer));
    const std::string back = RunTool({kFfmpeg, "-v", "error", "-f", demuxer, "-i", out, "-f",
                                  "rawvideo", "-pix_fmt", c.pixFmt, "-"})
                                 .out;
    EXPECT_TRUE(back == Expected(c, raw)) << "the filtered frames differ from the reference's";
    EXPECT_FALSE(back == raw) << "nothing was filtered";
}

constexpr Stream Y = Stream::Y4m;

std::string CaseName(const ::testing::TestParamInfo<FormatCase>& info) {
    static const char* const kStreams[] = {"y4m", "pgm", "ppm", "pam"};
    return std::string(kStreams[static_cast<int>(info.param.stream)]) + "_" + info.param.pixFmt +
           "_" + std::to_string(info.param.width);
}

INSTANTIATE_TEST_SUITE_P(
    Command, StreamFormats,
    ::testing::Values(
        // Odd sizes for every subsampling: 83 is 3 past a multiple of 4.
        FormatCase{"yuv420p", Y, "420jpeg", 8, 3, 1, 1, false, false, 83, 45},
        FormatCase{"yuv422p", Y, "422", 8, 3, 1, 0, false, false, 83, 45},
        FormatCase{"yuv422p", Y, "422", 8, 3, 1, 0, false, false, 84, 46},
        FormatCase{"yuv444p", Y, "444", 8, 3, 0, 0, false, false, 83, 45},
        FormatCase{"yuv411p", Y, "411", 8, 3, 2, 0, false, false, 83, 45},
        FormatCase{"gray", Y, "mono", 8, 1, 0, 0, false, false, 83, 45},
        FormatCase{"yuva444p", Y, "444alpha", 8, 4, 0, 0, false, true, 83, 45},
        FormatCase{"yuv420p9le", Y, "420p9", 9, 3, 1, 1, false, false, 83, 45},
        FormatCase{"yuv420p10le", Y, "420p10", 10, 3, 1, 1, false, false, 83, 45},
        FormatCase{"yuv420p16le", Y, "420p16", 16, 3, 1, 1, false, false, 84, 46},
        FormatCase{"yuv422p12le", Y, "422p12", 12, 3, 1, 0, false, false, 83, 45},
        FormatCase{"yuv444p14le", Y, "444p14", 14, 3, 0, 0, false, false, 83, 45},
        FormatCase{"yuv444p16le", Y, "444p16", 16, 3, 0, 0, false, false, 83, 45},
        FormatCase{"gray10le", Y, "mono10", 10, 1, 0, 0, false, false, 83, 45},
        FormatCase{"gray16le", Y, "mono16", 16, 1, 0, 0, false, false, 83, 45},
        FormatCase{"gray", Stream::Pgm, "", 8, 1, 0, 0, false, false, 83, 45},
        FormatCase{"gray16be", Stream::Pgm, "", 16, 1, 0, 0, false, false, 83, 45},
        FormatCase{"rgb24", Stream::Ppm, "", 8, 3, 0, 0, true, false, 83, 45},
        FormatCase{"rgb48be", Stream::Ppm, "", 16, 3, 0, 0, true, false, 83, 45},
        FormatCase{"rgba", Stream::Pam, "", 8, 4, 0, 0, true, true, 83, 45},
        FormatCase{"rgba64be", Stream::Pam, "", 16, 4, 0, 0, true, true, 83, 45},
        FormatCase{"ya8", Stream::Pam, "", 8, 2, 0, 0, false, true, 83, 45},
        FormatCase{"ya16be", Stream::Pam, "", 16, 2, 0, 0, false, true, 83, 45}),
    CaseName);

}  // namespace
}  // namespace test
}  // namespace harnox
