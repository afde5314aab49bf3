// Files through the library's reader and writer unchanged (no filter): the
// video decodes to the same pictures at the same times, and everything else
// in the file survives.
#include <gtest/gtest.h>

#include "media_fixture.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

const char kSubtitles[] =
    "1\n00:00:00,000 --> 00:00:00,200\nfirst\n\n2\n00:00:00,240 --> 00:00:00,440\nsecond\n\n";

// Twelve frames of noisy 96x64 video with tagged colours and a 4:3 pixel
// shape, and the streams of the case.
struct ContainerCase {
    const char* name;
    const char* extension;
    const char* outputExtension;  // ffv1 goes in mkv or nut, not mp4
    std::vector<std::string> streams;  // ffmpeg options for the other streams
    bool subtitles;
};

std::string MakeInput(const TempDir& dir, const ContainerCase& c) {
    const std::string srt = dir.File("in.srt");
    WriteFile(srt, kSubtitles);
    const std::string input = dir.File(std::string("in.") + c.extension);
    std::vector<std::string> args = {
        "-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25,noise=alls=20:allf=t,setsar=4/3",
        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-i", srt,
        "-t", "0.48", "-map", "0:v", "-map", "1:a"};
    if (c.subtitles) args.insert(args.end(), {"-map", "2:s"});
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                             "-color_range", "tv", "-colorspace", "bt709", "-color_primaries",
                             "bt709", "-color_trc", "bt709", "-metadata", "title=A short test",
                             "-metadata:s:a:0", "language=fre"});
    args.insert(args.end(), c.streams.begin(), c.streams.end());
    args.push_back(input);
    Ffmpeg(args);
    return input;
}

class Containers : public ::testing::TestWithParam<ContainerCase> {};

TEST_P(Containers, VideoStreamsAndTagsSurvive) {
    const ContainerCase& c = GetParam();
    TempDir dir;
    const std::string input = MakeInput(dir, c);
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
    const std::vector<std::string> video = {
        "-select_streams", "v:0", "-count_frames", "-show_entries",
        "stream=width,height,pix_fmt,r_frame_rate,avg_frame_rate,sample_aspect_ratio,color_range,"
        "color_space,color_transfer,color_primaries,nb_read_frames"};
    EXPECT_EQ(Probe(output, video), Probe(input, video));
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
