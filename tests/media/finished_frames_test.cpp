// The frames a writer counts as finished are those whose packets are in the
// file: an encoder that holds frames for its lookahead holds back the count,
// so progress never runs ahead of the output.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "cli/media/media_reader.h"
#include "cli/media/media_writer.h"
#include "media_fixture.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

TEST(FinishedFrames, FollowThePacketsTheEncoderGaveBack) {
    TempDir dir;
    const std::string input = MakeTaggedClip(dir, kMkvClip);
    const std::string output = dir.File("out.mkv");
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    media::MediaInputOptions reading;
    reading.fd = fd;
    media::FileReader reader(reading);
    // x264's default lookahead is longer than the clip: nothing comes out
    // before the end.
    media::FileWriter writer(WriteTo(output), reader.Info());
    HostFrame frame(reader.Info());
    cli::FrameProperties properties;
    frame.in.properties = &properties;
    frame.out.properties = &properties;
    std::int64_t emitted = 0;
    while (reader.ReadFrame(frame.in)) {
        writer.WriteFrame(frame.out);
        ++emitted;
        EXPECT_LE(writer.FramesFinished(emitted), emitted);
    }
    ASSERT_EQ(emitted, 12);
    EXPECT_LT(writer.FramesFinished(emitted), emitted);
    writer.Finish();
    EXPECT_EQ(writer.FramesFinished(emitted), emitted);
    EXPECT_EQ(Probe(output, {"-count_packets", "-select_streams", "v", "-show_entries",
                             "stream=nb_read_packets"}),
              "12");
    ::close(fd);
}

}  // namespace
}  // namespace test
}  // namespace harnox
