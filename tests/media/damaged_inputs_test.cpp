// Inputs damaged where the command starts reading them: the first picture,
// the codec's header, the container's header. Nothing damaged goes out
// unannounced, and the message says what could not be read.
#include <gtest/gtest.h>

#include <sstream>

#include "media_fixture.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

// Where the first video packet of path lies in the file, and its size.
struct PacketPlace {
    std::size_t pos = 0;
    std::size_t size = 0;
};
PacketPlace FirstVideoPacket(const std::string& path) {
    std::istringstream line(Probe(path, {"-select_streams", "v", "-read_intervals", "%+#1",
                                         "-show_entries", "packet=size,pos"}));
    PacketPlace place;
    char comma = 0;
    line >> place.size >> comma >> place.pos;
    return place;
}

// Noise over bytes from..from+count of the file at path.
void Scramble(const std::string& path, std::size_t from, std::size_t count) {
    std::string bytes = ReadFile(path);
    std::uint32_t noise = 2024;
    for (std::size_t i = from; i < from + count; ++i) {
        noise = noise * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(noise >> 24);
    }
    WriteFile(path, bytes);
}

struct DamagedStart {
    const char* name;
    const char* file;
    std::vector<std::string> encoding;  // ffmpeg's options for the video
};

class DamagedFirstPicture : public ::testing::TestWithParam<DamagedStart> {};
void PrintTo(const DamagedStart& c, std::ostream* os) { *os << c.name; }

// The decoder complains while it decodes the first picture (MJPEG marks no
// frame damaged, it only says so): that picture is damaged like any later
// one, and the run stops before it.
TEST_P(DamagedFirstPicture, StopsBeforeFrameZero) {
    const DamagedStart& start = GetParam();
    TempDir dir;
    const std::string input = dir.File(start.file);
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25",
                                     "-frames:v", "6"};
    args.insert(args.end(), start.encoding.begin(), start.encoding.end());
    args.push_back(input);
    Ffmpeg(args);
    const PacketPlace first = FirstVideoPacket(input);
    ASSERT_GT(first.size, 400u);
    Scramble(input, first.pos + first.size / 2, 48);

    const std::string output = dir.File("out.y4m");
    const ChildResult run = Harnox({input, output});
    EXPECT_EQ(run.status, 1);
    const std::string at = input + ": frame 0 (0-based): ";
    EXPECT_TRUE(run.err.find(at + "the decoder reports the frame damaged") != std::string::npos ||
                run.err.find(at + "the input is damaged or cut short") != std::string::npos)
        << run.err;
    if (Exists(output)) {
        EXPECT_EQ(ReadFile(output).find("FRAME"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Media, DamagedFirstPicture,
    ::testing::Values(DamagedStart{"MjpegInAvi", "in.avi", {"-c:v", "mjpeg", "-q:v", "3"}},
                      DamagedStart{"MjpegInMkv", "in.mkv", {"-c:v", "mjpeg", "-q:v", "3"}},
                      DamagedStart{"H264KeyFrame", "in.mkv",
                                   {"-c:v", "libx264", "-preset", "veryfast", "-x264-params",
                                    "slices=1"}}),
    [](const ::testing::TestParamInfo<DamagedStart>& info) { return info.param.name; });

// An H.264 stream whose parameter sets are zeroed in the container's header:
// no picture comes out, and the message says so with the decoder's words.
TEST(DamagedHeaders, UndecodableVideoSaysCannotDecode) {
    TempDir dir;
    const std::string input = dir.File("in.mkv");
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-frames:v", "6", "-c:v",
            "libx264", input});
    std::string bytes = ReadFile(input);
    // CodecPrivate (ID 0x63A2) with a one-byte size: the avcC record.
    const std::size_t at = bytes.find("\x63\xa2");
    ASSERT_NE(at, std::string::npos);
    const auto size = static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 2]) & 0x7f);
    bytes.replace(at + 3 + 5, size - 5, size - 5, '\0');  // all but the record's first bytes
    WriteFile(input, bytes);

    const std::string output = dir.File("out.y4m");
    const ChildResult run = Harnox({input, output});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("harnox: " + input + ": cannot decode the video stream (h264): "),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.err.find("pixel format"), std::string::npos) << run.err;
}

// An attachment the demuxer cannot take (here one without its media type)
// is left out of the output, and the run says so.
TEST(DamagedHeaders, AttachmentLeftOutIsAnnounced) {
    TempDir dir;
    WriteFile(dir.File("notes.bin"), std::string(3000, 'n'));
    const std::string input = dir.File("in.mkv");
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25", "-frames:v", "4", "-c:v",
            "libx264", "-attach", dir.File("notes.bin"), "-metadata:s:t",
            "mimetype=application/octet-stream", input});
    std::string bytes = ReadFile(input);
    // FileMimeType (ID 0x4660) becomes an ID the demuxer does not know.
    const std::size_t at = bytes.find("\x46\x60");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 1] = '\x61';
    WriteFile(input, bytes);

    const std::string output = dir.File("out.mkv");
    const ChildResult run = Harnox({"--encoder", "ffv1", input, output});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("harnox: warning: FFmpeg's libraries passed over part of the input "
                           "while opening it, which the output will lack: \"incomplete attachment\""),
              std::string::npos)
        << run.err;
}

}  // namespace
}  // namespace test
}  // namespace harnox
