/*
 * Checks how the command picks what it writes. WritesMedia chooses between a video file and a raw
 * stream from the output path, the --format value and whether the input was a video file.
 * RawStreamFor picks the Y4M, PAM or PPM container for a clip's pixel format and output name, and
 * throws StreamFault when the named container cannot carry that format. For Y4M it also builds the
 * header line from the frame rate, field order and picture traits.
 */
#include "cli/command/output_choice.h"

#include <gtest/gtest.h>

namespace harnox {
namespace cli {
namespace {

// One WritesMedia call and its expected answer. An empty format means no --format was given, and
// mediaInput means the input was a video file.
struct Choice {
    const char* path;
    const char* format;
    bool mediaInput;
    bool media;  // expected
};

class OutputChoice : public ::testing::TestWithParam<Choice> {};
void PrintTo(const Choice& c, std::ostream* os) {
    *os << c.path << " format '" << c.format << "'" << (c.mediaInput ? " from a video file" : "");
}

TEST_P(OutputChoice, PicksTheWriter) {
    const Choice& c = GetParam();
    EXPECT_EQ(WritesMedia(c.path, c.format, c.mediaInput), c.media);
}

// A stream keeps its container unless the name or --format asks for a video
// file; a video file becomes a video file unless the name is a stream's or -.
INSTANTIATE_TEST_SUITE_P(
    Command, OutputChoice,
    ::testing::Values(Choice{"out.y4m", "", false, false}, Choice{"out", "", false, false},
                      Choice{"out.bin", "", false, false}, Choice{"-", "", false, false},
                      Choice{"out.MKV", "", false, true}, Choice{"dir.mp4/out", "", false, false},
                      Choice{"out.y4m", "nut", false, true}, Choice{"-", "nut", true, true},
                      Choice{"-", "", true, false}, Choice{"out.pam", "", true, false},
                      Choice{"out.bin", "", true, true}, Choice{"out.webm", "", true, true}));

// Only the pixel format varies between these checks. The size is fixed at 64x48 and every other
// field keeps its default.
StreamInfo Clip(PixelFormat format) {
    StreamInfo info;
    info.format = format;
    info.width = 64;
    info.height = 48;
    return info;
}

// With "-" the container follows the format: YUV formats get Y4M and RGB24 gets PAM. A named
// output keeps the container its name gives, so RGB24 to out.ppm is PPM.
TEST(OutputChoice, VideoFileToAStreamTakesTheStreamThatCarriesIt) {
    EXPECT_EQ(RawStreamFor(Clip(PixelFormat::YV12), "-", {}).container, Container::Y4M);
    EXPECT_EQ(RawStreamFor(Clip(PixelFormat::YUY2), "out.y4m", {}).container, Container::Y4M);
    EXPECT_EQ(RawStreamFor(Clip(PixelFormat::RGB24), "-", {}).container, Container::PAM);
    EXPECT_EQ(RawStreamFor(Clip(PixelFormat::RGB24), "out.ppm", {}).container, Container::PPM);
    EXPECT_EQ(RawStreamFor(Clip(PixelFormat::RGB32), "out.pam", {}).container, Container::PAM);
}

// Each pairing here fails: RGB in Y4M, YUV in PPM or PAM, and RGB32 in PPM.
TEST(OutputChoice, StreamThatCannotCarryTheClipIsRefused) {
    EXPECT_THROW(RawStreamFor(Clip(PixelFormat::RGB24), "out.y4m", {}), StreamFault);
    EXPECT_THROW(RawStreamFor(Clip(PixelFormat::YV12), "out.ppm", {}), StreamFault);
    EXPECT_THROW(RawStreamFor(Clip(PixelFormat::YUY2), "out.pam", {}), StreamFault);
    EXPECT_THROW(RawStreamFor(Clip(PixelFormat::RGB32), "out.ppm", {}), StreamFault);
}

// The traits carry the aspect ratio, chroma siting and colour range that end up in the header's A,
// C and XCOLORRANGE tags.
struct HeaderCase {
    PixelFormat format;
    std::uint32_t fpsNumerator, fpsDenominator;
    FieldOrder order;
    media::PictureTraits traits;
    const char* header;  // as ffmpeg's yuv4mpegpipe writes it for such a video
};

class Y4mHeader : public ::testing::TestWithParam<HeaderCase> {};
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.header; }

// The size is set to 128x96 so that it matches the W and H in the expected headers.
TEST_P(Y4mHeader, IsWhatFfmpegWritesForTheVideo) {
    const HeaderCase& c = GetParam();
    StreamInfo info = Clip(c.format);
    info.width = 128;
    info.height = 96;
    info.fpsNumerator = c.fpsNumerator;
    info.fpsDenominator = c.fpsDenominator;
    info.fieldOrder = c.order;
    EXPECT_EQ(RawStreamFor(info, "out.y4m", c.traits).y4mHeader, c.header);
}

using media::ChromaSiting;
using media::ColorRange;
// The field order maps Progressive, TopFirst and BottomFirst to Ip, It and Ib. For 4:2:0, Left
// siting gives C420mpeg2, TopLeft gives C420paldv and Other gives C420jpeg, while YUY2 gives C422.
// An Unspecified range leaves out the XCOLORRANGE tag, and no expected header ends in a newline.
INSTANTIATE_TEST_SUITE_P(
    Command, Y4mHeader,
    ::testing::Values(
        HeaderCase{PixelFormat::YV12, 25, 1, FieldOrder::Progressive,
                   {{4, 3}, ChromaSiting::Left, ColorRange::Limited},
                   "YUV4MPEG2 W128 H96 F25:1 Ip A4:3 C420mpeg2 XCOLORRANGE=LIMITED"},
        HeaderCase{PixelFormat::YV12, 30000, 1001, FieldOrder::Progressive,
                   {{1, 1}, ChromaSiting::TopLeft, ColorRange::Full},
                   "YUV4MPEG2 W128 H96 F30000:1001 Ip A1:1 C420paldv XCOLORRANGE=FULL"},
        HeaderCase{PixelFormat::YUY2, 25, 1, FieldOrder::TopFirst,
                   {{1, 1}, ChromaSiting::Left, ColorRange::Limited},
                   "YUV4MPEG2 W128 H96 F25:1 It A1:1 C422 XCOLORRANGE=LIMITED"},
        HeaderCase{PixelFormat::YV12, 50, 1, FieldOrder::BottomFirst,
                   {{0, 0}, ChromaSiting::Other, ColorRange::Unspecified},
                   "YUV4MPEG2 W128 H96 F50:1 Ib A0:0 C420jpeg"}));

}  // namespace
}  // namespace cli
}  // namespace harnox
