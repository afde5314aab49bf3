// A clip whose display matrix turns its pictures: an mp4 output keeps the
// matrix over the frames as stored; an mkv, which cannot hold it, gets the
// frames turned as ffmpeg shows them; --no-autorotate keeps them as stored
// and says the rotation is lost.
#include <gtest/gtest.h>

#include "media_fixture.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

const char kSpan[] = "span=5";

struct Rotation {
    const char* degrees;     // as ffmpeg's rotate tag takes it
    const char* turnedSize;  // width,height of the turned frames
    bool rgb;                // RGB frames, stored bottom-up in the host
};

void PrintTo(const Rotation& r, std::ostream* os) { *os << r.degrees << (r.rgb ? " RGB" : ""); }

// Three lossless 64x48 frames stored as they are, 4:2:0 or RGB, with a
// display matrix that turns them by degrees.
std::string MakeTurnedClip(const TempDir& dir, const char* degrees, bool rgb = false) {
    const std::string stored = dir.File("stored.mp4");
    const std::string turned = dir.File("in.mp4");
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", "3", "-pix_fmt",
            rgb ? "bgr0" : "yuv420p", "-c:v", rgb ? "libx264rgb" : "libx264", "-qp", "0", stored});
    Ffmpeg({"-i", stored, "-c", "copy", "-metadata:s:v:0", std::string("rotate=") + degrees, turned});
    return turned;
}

std::string Size(const std::string& path) {
    return Probe(path, {"-select_streams", "v:0", "-show_entries", "stream=width,height"});
}

std::string RotationOf(const std::string& path) {
    return Probe(path, {"-select_streams", "v:0", "-show_entries", "stream_side_data=rotation"});
}

// The frames of path as stored, whatever its display matrix says.
std::vector<std::string> StoredHashes(const TempDir& dir, const std::string& path,
                                      const std::string& pix) {
    const std::string copy = dir.File("as-stored.mkv");
    Ffmpeg({"-noautorotate", "-i", path, "-map", "0:v:0", "-c:v", "ffv1", copy});
    return Hashes(FrameHashes(copy, pix));
}

class Rotations : public ::testing::TestWithParam<Rotation> {};

TEST_P(Rotations, KeptByMp4TurnedForMkvOrDroppedOnRequest) {
    const Rotation& rotation = GetParam();
    TempDir dir;
    const std::string input = MakeTurnedClip(dir, rotation.degrees, rotation.rgb);
    ASSERT_NE(RotationOf(input), "");
    const std::string pix = rotation.rgb ? "rgb24" : "yuv420p";

    // Lossless x264, so that ffmpeg's own turning of this output is the
    // model for the mkv's frames.
    const std::string mp4 = dir.File("kept.mp4");
    ChildResult run = Harnox({"--encoder", rotation.rgb ? "libx264rgb" : "libx264", "--crf", "0",
                              input, mp4, kSpan});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(WithoutSummary(run.err), "");
    EXPECT_EQ(Size(mp4), "64,48");
    EXPECT_EQ(RotationOf(mp4), RotationOf(input));
    const std::vector<std::string> stored = StoredHashes(dir, mp4, pix);
    const std::vector<std::string> shown = Hashes(FrameHashes(mp4, pix));
    ASSERT_EQ(shown.size(), 3u);
    ASSERT_NE(shown, stored);

    const std::string mkv = dir.File("turned.mkv");
    run = Harnox({"--encoder", "ffv1", input, mkv, kSpan});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(WithoutSummary(run.err), "");
    EXPECT_EQ(Size(mkv), rotation.turnedSize);
    EXPECT_EQ(RotationOf(mkv), "");
    EXPECT_EQ(Hashes(FrameHashes(mkv, pix)), shown);

    const std::string asStored = dir.File("stored.mkv");
    run = Harnox({"--encoder", "ffv1", "--no-autorotate", input, asStored, kSpan});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(WithoutSummary(run.err), "harnox: warning: " + asStored +
                           ": the matroska container cannot hold the video's rotation; it is dropped "
                           "and the frames are written as stored\n");
    EXPECT_EQ(Size(asStored), "64,48");
    EXPECT_EQ(Hashes(FrameHashes(asStored, pix)), stored);
}

INSTANTIATE_TEST_SUITE_P(Media, Rotations,
                         ::testing::Values(Rotation{"90", "48,64", false},
                                           Rotation{"180", "64,48", false},
                                           Rotation{"270", "48,64", false},
                                           Rotation{"90", "48,64", true}),
                         [](const ::testing::TestParamInfo<Rotation>& info) {
                             return std::string("By") + info.param.degrees +
                                    (info.param.rgb ? "Rgb" : "");
                         });

// A raw stream holds no rotation either: the frames go out as stored, and
// the command says so.
TEST(Rotations, RawStreamWarnsThatTheRotationIsDropped) {
    TempDir dir;
    const std::string input = MakeTurnedClip(dir, "90");
    const std::string y4m = dir.File("out.y4m");
    const ChildResult run = Harnox({input, y4m, kSpan});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(WithoutSummary(run.err), "harnox: warning: " + y4m +
                           ": a raw stream cannot hold the video's rotation; it is dropped and the "
                           "frames are written as stored\n");
    EXPECT_EQ(Size(y4m), "64,48");
}

// The chroma kept beside an odd-sized subsampled frame cannot be turned with
// it, so such a frame is written as stored, with the warning.
TEST(Rotations, OddSizedSubsampledFramesAreWrittenAsStored) {
    TempDir dir;
    const std::string stored = dir.File("stored.mov");
    const std::string input = dir.File("in.mov");
    Ffmpeg({"-f", "lavfi", "-i", "testsrc=size=63x47:rate=25", "-frames:v", "3", "-pix_fmt", "yuv420p",
            "-c:v", "ffv1", stored});
    Ffmpeg({"-i", stored, "-c", "copy", "-metadata:s:v:0", "rotate=90", input});
    ASSERT_NE(RotationOf(input), "");
    const std::string mkv = dir.File("out.mkv");
    const ChildResult run = Harnox({"--encoder", "ffv1", input, mkv, kSpan});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(WithoutSummary(run.err), "harnox: warning: " + mkv +
                           ": the matroska container cannot hold the video's rotation; it is dropped "
                           "and the frames are written as stored\n");
    EXPECT_EQ(Size(mkv), "63,47");
}

}  // namespace
}  // namespace test
}  // namespace harnox
