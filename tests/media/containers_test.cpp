// Files through the library's reader and writer unchanged (no filter): the
// video decodes to the same pictures at the same times, and everything else
// in the file survives.
#include <gtest/gtest.h>

#include "media_fixture.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

// A clip from MakeTaggedClip with the streams of the case.
struct ContainerCase {
    const char* name;
    const char* extension;
    const char* outputExtension;  // ffv1 goes in mkv or nut, not mp4
    std::vector<std::string> streams;  // ffmpeg options for the other streams
    bool subtitles;
};

class Containers : public ::testing::TestWithParam<ContainerCase> {};
void PrintTo(const ContainerCase& c, std::ostream* os) { *os << c.name; }

TEST_P(Containers, VideoStreamsAndTagsSurvive) {
    const ContainerCase& c = GetParam();
    TempDir dir;
    const std::string input = MakeTaggedClip(dir, c.extension, c.streams, c.subtitles);
    const std::string output = dir.File(std::string("out.") + c.outputExtension);
    media::MediaOutputOptions options;
    options.path = output;
    options.encoder = "ffv1";
    const CopyResult copied = CopyThrough(input, options);
    ASSERT_EQ(copied.fault, "");
    EXPECT_EQ(copied.frames, 12);

    EXPECT_EQ(Hashes(FrameHashes(output)), Hashes(FrameHashes(input)));
    EXPECT_EQ(FrameTimes(output), FfmpegFrameTimes(input, output, "ffv1"));
    EXPECT_EQ(PacketHash(output, "0:a"), PacketHash(input, "0:a"));
    if (c.subtitles) {
        EXPECT_EQ(Ffmpeg({"-i", output, "-map", "0:s", "-f", "srt", "-"}),
                  Ffmpeg({"-i", input, "-map", "0:s", "-f", "srt", "-"}));
    }
    EXPECT_EQ(VideoTraits(output), VideoTraits(input));
    EXPECT_EQ(Probe(output, {"-show_entries", "format_tags=title"}), "A short test");
    EXPECT_EQ(Probe(output, {"-select_streams", "a:0", "-show_entries", "stream_tags=language"}),
              "fre");
    EXPECT_EQ(Probe(output, {"-select_streams", "v:0", "-show_entries", "stream=codec_name"}), "ffv1");
}

INSTANTIATE_TEST_SUITE_P(
    Media, Containers,
    ::testing::Values(ContainerCase{"mkv", "mkv", "mkv", {"-c:a", "flac", "-c:s", "srt"}, true},
                      ContainerCase{"mp4", "mp4", "mkv", {"-c:a", "aac", "-b:a", "64k"}, false}),
    [](const ::testing::TestParamInfo<ContainerCase>& info) { return info.param.name; });

}  // namespace
}  // namespace test
}  // namespace harnox
