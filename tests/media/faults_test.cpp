// Damaged inputs and outputs that cannot be made: what is whole goes out in
// a finished file, and what fails leaves no file behind and says why.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "media_fixture.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

TEST(Faults, CutShortFileKeepsEveryFrameBeforeTheCut) {
    TempDir dir;
    const std::string whole = dir.File("whole.mkv");
    MakeKeyFramedClip(whole);
    const std::string cut = dir.File("cut.mkv");
    const std::string bytes = ReadFile(whole);
    WriteFile(cut, bytes.substr(0, bytes.size() * 6 / 10));

    const std::string output = dir.File("out.mkv");
    const CopyResult copied = CopyThrough(cut, WriteTo(output, "ffv1"));
    EXPECT_NE(copied.fault.find("frame " + std::to_string(copied.frames) + " (0-based)"),
              std::string::npos)
        << copied.fault;
    ASSERT_GT(copied.frames, 0);
    ASSERT_LT(copied.frames, 24);
    // The output is finished (ffmpeg reads it without complaint) and holds
    // exactly the frames of the whole file before the cut.
    const std::vector<std::string> all = Hashes(FrameHashes(whole));
    EXPECT_EQ(Hashes(FrameHashes(output)),
              std::vector<std::string>(all.begin(), all.begin() + copied.frames));
}

// Colour tags that FFmpeg has no name for, as a file may carry them (a
// container's tags, which a decoder without colour in its bitstream leaves
// as they are): the clip goes through with the tags unspecified.
TEST(Faults, UnknownColourTagsAreLeftUnspecified) {
    TempDir dir;
    const std::string tagged = dir.File("tagged.mkv");
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-frames:v", "2", "-c:v", "mpeg4",
            "-color_primaries", "bt709", "-color_trc", "bt709", "-colorspace", "bt709", tagged});
    // Primaries, transfer and matrix, each a one-byte element set to 1
    // (bt709), become 205.
    std::string bytes = ReadFile(tagged);
    for (const std::string id : {"\x55\xbb\x81\x01", "\x55\xba\x81\x01", "\x55\xb1\x81\x01"}) {
        const std::size_t at = bytes.find(id);
        ASSERT_NE(at, std::string::npos);
        bytes[at + 3] = '\xcd';
    }
    const std::string unknown = dir.File("unknown.mkv");
    WriteFile(unknown, bytes);

    const std::string output = dir.File("out.mkv");
    const CopyResult copied = CopyThrough(unknown, WriteTo(output, "ffv1"));
    EXPECT_EQ(copied.fault, "");
    EXPECT_EQ(copied.frames, 2);
    EXPECT_EQ(Probe(output, {"-select_streams", "v", "-show_entries",
                             "stream=color_primaries,color_transfer,color_space"}),
              "unknown,unknown,unknown");
}

// A small 4:2:0 clip and a small RGB one with alpha, as raw samples.
std::string Clip(const TempDir& dir, const std::string& format) {
    const std::string path = dir.File(format + ".nut");
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-frames:v", "2", "-pix_fmt", format,
            "-c:v", "rawvideo", path});
    return path;
}

struct Refusal {
    const char* name;
    const char* format;  // of the input
    std::string output;  // file name in the test's folder
    media::MediaOutputOptions options;
    const char* message;  // part of the fault
};

Refusal Case(const char* name, const char* format, const std::string& output,
             const char* message, void (*adjust)(media::MediaOutputOptions&)) {
    Refusal r{name, format, output, {}, message};
    adjust(r.options);
    return r;
}

class Refusals : public ::testing::TestWithParam<Refusal> {};
void PrintTo(const Refusal& c, std::ostream* os) { *os << c.name; }

TEST_P(Refusals, NameTheCauseAndLeaveNoFile) {
    const Refusal& r = GetParam();
    TempDir dir;
    media::MediaOutputOptions options = r.options;
    options.path = dir.File(r.output);
    const CopyResult copied = CopyThrough(Clip(dir, r.format), options);
    EXPECT_NE(copied.fault.find(r.message), std::string::npos) << copied.fault;
    EXPECT_EQ(copied.frames, 0);
    EXPECT_FALSE(Exists(options.path));
}

INSTANTIATE_TEST_SUITE_P(
    Media, Refusals,
    ::testing::Values(
        Case("RgbIntoX264", "bgra", "out.mkv",
             "the libx264 encoder cannot take the clip's RGB32 with alpha without converting its "
             "colours; encoders that can: ffv1, utvideo",
             [](media::MediaOutputOptions& o) { o.encoder = "libx264"; }),
        Case("OpaqueRgbIntoX264", "bgr0", "out.mkv",
             "encoders that can: ffv1, libx264rgb, utvideo",
             [](media::MediaOutputOptions& o) { o.encoder = "libx264"; }),
        Case("UnknownEncoder", "yuv420p", "out.mkv", "--encoder: this FFmpeg has no encoder x265000",
             [](media::MediaOutputOptions& o) { o.encoder = "x265000"; }),
        Case("UnknownOption", "yuv420p", "out.mkv",
             "--encoder-option: the libx264 encoder has no option frobnicate",
             [](media::MediaOutputOptions& o) { o.encoderOptions = {{"frobnicate", "1"}}; }),
        Case("BadOptionValue", "yuv420p", "out.mkv", "cannot open the libx264 encoder",
             [](media::MediaOutputOptions& o) { o.preset = "warp-speed"; }),
        Case("NoCrf", "yuv420p", "out.mkv", "--crf: the ffv1 encoder has no crf setting",
             [](media::MediaOutputOptions& o) {
                 o.encoder = "ffv1";
                 o.crf = "10";
             }),
        Case("UnknownContainer", "yuv420p", "out.unknownext",
             "cannot tell a container from the name; give --format NAME",
             [](media::MediaOutputOptions&) {}),
        Case("UnknownFormat", "yuv420p", "out.mkv", "--format: FFmpeg writes no container nosuch",
             [](media::MediaOutputOptions& o) { o.format = "nosuch"; }),
        Case("CodecNotInContainer", "yuv420p", "out.mp4",
             "the mp4 container cannot hold ffv1 video",
             [](media::MediaOutputOptions& o) { o.encoder = "ffv1"; }),
        Case("NoSuchFolder", "yuv420p", "missing/out.mkv", "cannot open: No such file or directory",
             [](media::MediaOutputOptions&) {}),
        Case("HeaderRefused", "yuv420p", "out.ogg", "cannot write the ogg header",
             [](media::MediaOutputOptions&) {})),
    [](const ::testing::TestParamInfo<Refusal>& info) { return info.param.name; });

}  // namespace
}  // namespace test
}  // namespace harnox
