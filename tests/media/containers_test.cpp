// Files through the library's reader and writer unchanged (no filter): the
// video decodes to the same pictures at the same times, and everything else
// in the file survives.
#include <gtest/gtest.h>

#include "media_fixture.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

// Each instance runs with one TaggedClip from the instantiation below; the fixture holds no state
// of its own.
class Containers : public ::testing::TestWithParam<TaggedClip> {};

TEST_P(Containers, VideoStreamsAndTagsSurvive) {
    const TaggedClip& clip = GetParam();
    TempDir dir;
    const std::string input = MakeTaggedClip(dir, clip);
    const std::string output = dir.File("out.mkv");  // ffv1 goes in mkv, not mp4
    const CopyResult copied = CopyThrough(input, WriteTo(output, "ffv1"));
    ASSERT_EQ(copied.fault, "");
    EXPECT_EQ(copied.frames, 12);

    // Decoded pictures are compared by hash, so the change of codec to ffv1 does not matter as
    // long as every picture matches.
    EXPECT_EQ(Hashes(FrameHashes(output)), Hashes(FrameHashes(input)));
    // The expected times come from ffmpeg writing the same input to ffv1 in the output's
    // container, so the reference uses that container's own timing.
    EXPECT_EQ(FrameTimes(output), FfmpegFrameTimes(input, output, "ffv1"));
    ExpectEverythingElseKept(input, output, clip);
    EXPECT_EQ(Probe(output, {"-select_streams", "v:0", "-show_entries", "stream=codec_name"}), "ffv1");
}

INSTANTIATE_TEST_SUITE_P(Media, Containers, ::testing::Values(kMkvClip, kMp4Clip),
                         [](const ::testing::TestParamInfo<TaggedClip>& info) {
                             // gtest takes this name as the test's suffix, so each clip's name
                             // must be unique and use only letters, digits and underscores.
                             return info.param.name;
                         });

TEST(Containers, ChaptersAndAttachmentsSurvive) {
    TempDir dir;
    // Two chapters in milliseconds: 0 to 200, then 200 to 480.
    WriteFile(dir.File("chapters.txt"),
              ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=200\ntitle=One\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=200\nEND=480\ntitle=Two\n");
    WriteFile(dir.File("font.ttf"), std::string(300, 'f'));
    const std::string input = dir.File("in.mkv");
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25", "-i", dir.File("chapters.txt"),
            "-frames:v", "12", "-map", "0:v", "-map_chapters", "1", "-c:v", "libx264", "-preset",
            "veryfast", "-attach", dir.File("font.ttf"), "-metadata:s:t", "mimetype=font/ttf", input});
    const std::string output = dir.File("out.mkv");
    ASSERT_EQ(CopyThrough(input, WriteTo(output, "ffv1")).fault, "");
    const std::vector<std::string> chapters = {"-show_chapters"};
    EXPECT_EQ(Probe(output, chapters), Probe(input, chapters));
    // Guards against both probes being empty, which would let the equality above pass with no
    // chapters at all.
    EXPECT_NE(Probe(output, chapters).find("Two"), std::string::npos);
    // ffmpeg needs an output to run, so the video is decoded into the null muxer while the first
    // attachment is written to font.out.
    Ffmpeg({"-dump_attachment:t:0", dir.File("font.out"), "-i", output, "-map", "0:v", "-f", "null",
            "-"});
    EXPECT_EQ(ReadFile(dir.File("font.out")), std::string(300, 'f'));
}

}  // namespace
}  // namespace test
}  // namespace harnox
