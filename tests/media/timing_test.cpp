// Frame times and the start of the file: the output's frames sit where
// ffmpeg's own copy puts them, variable rates stay variable, and the other
// streams keep their place beside the video.
#include <gtest/gtest.h>

#include <sstream>

#include "media_fixture.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

double FirstTime(const std::string& path, const std::string& streams) {
    const std::string entries = streams == "v:0" ? "frame=best_effort_timestamp_time" : "packet=pts_time";
    std::istringstream lines(Probe(path, {"-select_streams", streams, "-show_entries", entries}));
    std::string first;
    std::getline(lines, first);
    return std::stod(first);
}

TEST(Timing, VariableFrameRateKeepsItsTimes) {
    TempDir dir;
    const std::string input = dir.File("vfr.mkv");
    // Six frames 40 ms apart, then six 100 ms apart.
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25", "-frames:v", "12", "-vf",
            "setpts='if(lt(N,6),N*0.04,0.24+(N-6)*0.1)/TB'", "-fps_mode", "passthrough", "-c:v",
            "libx264", "-preset", "veryfast", input});
    const std::string output = dir.File("out.mkv");
    ASSERT_EQ(CopyThrough(input, WriteTo(output, "ffv1")).fault, "");
    const std::vector<double> times = FrameTimes(input);
    ASSERT_EQ(times.size(), 12u);
    ASSERT_GT(times[11] - times[10], times[1] - times[0] + 0.02);  // the input is variable
    EXPECT_EQ(FrameTimes(output), times);
}

TEST(Timing, TransportStreamStartsAtZeroWithItsSoundAligned) {
    TempDir dir;
    const std::string input = dir.File("in.ts");
    // mpegts starts its clock well after zero; the sound leads the video.
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25", "-f", "lavfi", "-i",
            "sine=sample_rate=48000", "-t", "0.48", "-c:v", "libx264", "-preset", "veryfast",
            "-c:a", "mp2", input});
    ASSERT_GT(std::stod(Probe(input, {"-show_entries", "format=start_time"})), 1.0);
    const std::string output = dir.File("out.mkv");
    ASSERT_EQ(CopyThrough(input, WriteTo(output, "ffv1")).fault, "");
    // ffmpeg's own copy rounds the video to its encoder's 1/25 s, so the
    // times to expect are the input's less its start.
    EXPECT_EQ(FrameTimes(output), ShiftedFrameTimes(input));
    EXPECT_LT(FirstTime(output, "a:0"), 0.001);
    EXPECT_NEAR(FirstTime(output, "v:0") - FirstTime(output, "a:0"),
                FirstTime(input, "v:0") - FirstTime(input, "a:0"), 0.0015);
    EXPECT_EQ(PacketHash(output, "0:a"), PacketHash(input, "0:a"));
}

TEST(Timing, LateStartBeginsAtTheFirstKeptFrame) {
    TempDir dir;
    const std::string input = dir.File("in.mkv");
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25", "-f", "lavfi", "-i",
            "sine=sample_rate=48000", "-t", "0.48", "-c:v", "libx264", "-preset", "veryfast",
            "-c:a", "flac", input});
    const std::string output = dir.File("out.mkv");
    media::MediaInputOptions reading;
    reading.skipFrames = 5;
    media::MediaOutputOptions writing = WriteTo(output, "ffv1");
    writing.startsLate = true;
    const CopyResult copied = CopyThrough(input, writing, reading);
    ASSERT_EQ(copied.fault, "");
    const std::vector<std::string> all = Hashes(FrameHashes(input));
    EXPECT_EQ(Hashes(FrameHashes(output)), std::vector<std::string>(all.begin() + 5, all.end()));
    EXPECT_EQ(FrameTimes(output).front(), 0.0);
    // The sound starts with the first of its packets that starts in the range.
    EXPECT_GE(FirstTime(output, "a:0"), 0.0);
    EXPECT_LT(FirstTime(output, "a:0"), 0.1);
}

}  // namespace
}  // namespace test
}  // namespace harnox
