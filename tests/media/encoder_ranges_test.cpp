// Encoder settings are held to the ranges FFmpeg states for the encoder's
// options before anything is written: a number outside is refused, naming
// the range; the range's own ends are taken.
#include <gtest/gtest.h>

#include "media_fixture.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

std::string SmallClip(const TempDir& dir) {
    const std::string path = dir.File("in.nut");
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-frames:v", "2", "-pix_fmt",
            "yuv420p", "-c:v", "rawvideo", path});
    return path;
}

struct Setting {
    const char* name;
    const char* output;  // in the test's folder; its container picks the encoder
    std::vector<std::string> args;
    const char* message;  // after "harnox: OUTPUT: "; empty: accepted
};

void PrintTo(const Setting& s, std::ostream* os) { *os << s.name; }

class EncoderRanges : public ::testing::TestWithParam<Setting> {};

TEST_P(EncoderRanges, OutsideIsRefusedBeforeWriting) {
    const Setting& setting = GetParam();
    TempDir dir;
    const std::string output = dir.File(setting.output);
    std::vector<std::string> args = {SmallClip(dir), output, "span=5"};
    args.insert(args.end(), setting.args.begin(), setting.args.end());
    const ChildResult run = Harnox(args);
    if (*setting.message == '\0') {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Hashes(FrameHashes(output)).size(), 2u);
        return;
    }
    EXPECT_EQ(run.status, 1);
    // The refusal ends the run; a note of the encoder chosen may come before it.
    const std::string refusal = "harnox: " + output + ": " + setting.message + "\n";
    ASSERT_GE(run.err.size(), refusal.size()) << run.err;
    EXPECT_EQ(run.err.substr(run.err.size() - refusal.size()), refusal);
    EXPECT_FALSE(Exists(output));
}

INSTANTIATE_TEST_SUITE_P(
    Media, EncoderRanges,
    ::testing::Values(
        Setting{"Vp9CrfAbove", "out.webm", {"--crf", "64"},
                "--crf 64 is out of range for libvpx-vp9: -1 to 63"},
        Setting{"Vp9CrfBelow", "out.webm", {"--crf", "-2"},
                "--crf -2 is out of range for libvpx-vp9: -1 to 63"},
        Setting{"X264CrfBelow", "out.mkv", {"--crf", "-1.5"},
                "--crf -1.5 is out of range for libx264: -1 or more"},
        Setting{"X264OwnOption", "out.mkv", {"--encoder-option", "motion-est=5"},
                "--encoder-option motion-est=5 is out of range for libx264: -1 to 4"},
        Setting{"CommonOption", "out.mkv", {"--encoder-option", "bf=-2"},
                "--encoder-option bf=-2 is out of range for libx264: -1 or more"},
        Setting{"Vp9CrfTop", "out.webm", {"--crf", "63"}, ""},
        Setting{"Vp9CrfZero", "out.webm", {"--crf", "0"}, ""},
        Setting{"X264CrfZero", "out.mkv", {"--crf", "0"}, ""},
        Setting{"X264OwnOptionTop", "out.mkv", {"--encoder-option", "motion-est=4"}, ""},
        Setting{"NamedValueLeftToTheEncoder", "out.mkv", {"--encoder-option", "motion-est=umh"}, ""}),
    [](const ::testing::TestParamInfo<Setting>& info) { return info.param.name; });

}  // namespace
}  // namespace test
}  // namespace harnox
