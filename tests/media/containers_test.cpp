// Files through the library's reader and writer unchanged (no filter): the
// video decodes to the same pictures at the same times, and everything else
// in the file survives.
#include <gtest/gtest.h>

#include "media_fixture.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

class Containers : public ::testing::TestWithParam<TaggedClip> {};

TEST_P(Containers, VideoStreamsAndTagsSurvive) {
    const TaggedClip& clip = GetParam();
    TempDir dir;
    const std::string input = MakeTaggedClip(dir, clip);
    const std::string output = dir.File("out.mkv");  // ffv1 goes in mkv, not mp4
    const CopyResult copied = CopyThrough(input, WriteTo(output, "ffv1"));
    ASSERT_EQ(copied.fault, "");
    EXPECT_EQ(copied.frames, 12);

    EXPECT_EQ(Hashes(FrameHashes(output)), Hashes(FrameHashes(input)));
    EXPECT_EQ(FrameTimes(output), FfmpegFrameTimes(input, output, "ffv1"));
    ExpectEverythingElseKept(input, output, clip);
    EXPECT_EQ(Probe(output, {"-select_streams", "v:0", "-show_entries", "stream=codec_name"}), "ffv1");
}

INSTANTIATE_TEST_SUITE_P(Media, Containers, ::testing::Values(kMkvClip, kMp4Clip),
                         [](const ::testing::TestParamInfo<TaggedClip>& info) {
                             return info.param.name;
                         });

}  // namespace
}  // namespace test
}  // namespace harnox
