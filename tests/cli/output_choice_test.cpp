#include "cli/command/output_choice.h"

#include <gtest/gtest.h>

namespace harnox {
namespace cli {
namespace {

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

StreamInfo Clip(PixelFormat format) {
    StreamInfo info;
    info.format = format;
    info.width = 64;
    info.height = 48;
    return info;
}

TEST(OutputChoice, VideoFileToAStreamTakesTheStreamThatCarriesIt) {
    EXPECT_EQ(RawStreamFor(Clip(PixelFormat::YV12), "-").container, Container::Y4M);
    EXPECT_EQ(RawStreamFor(Clip(PixelFormat::YUY2), "out.y4m").container, Container::Y4M);
    EXPECT_EQ(RawStreamFor(Clip(PixelFormat::RGB24), "-").container, Container::PAM);
    EXPECT_EQ(RawStreamFor(Clip(PixelFormat::RGB24), "out.ppm").container, Container::PPM);
    EXPECT_EQ(RawStreamFor(Clip(PixelFormat::RGB32), "out.pam").container, Container::PAM);
}

TEST(OutputChoice, StreamThatCannotCarryTheClipIsRefused) {
    EXPECT_THROW(RawStreamFor(Clip(PixelFormat::RGB24), "out.y4m"), StreamFault);
    EXPECT_THROW(RawStreamFor(Clip(PixelFormat::YV12), "out.ppm"), StreamFault);
    EXPECT_THROW(RawStreamFor(Clip(PixelFormat::YUY2), "out.pam"), StreamFault);
    EXPECT_THROW(RawStreamFor(Clip(PixelFormat::RGB32), "out.ppm"), StreamFault);
}

}  // namespace
}  // namespace cli
}  // namespace harnox
