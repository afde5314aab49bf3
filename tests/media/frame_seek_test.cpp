// Jumping to a frame of a video file gives the frame a read from the start
// gives as that frame, whatever the codec's reordering and the container's
// index, forwards and backwards and past the end; inputs that cannot jump
// say so and stay where they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "cli/media/media_reader.h"
#include "cli/media/packet_relay.h"
#include "media_fixture.h"
#include "stream_test_util.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

using cli::test::ReadWhole;

constexpr int kFrames = 80;

struct SeekClip {
    const char* name;
    const char* file;
    std::vector<std::string> encoding;  // ffmpeg's options for the video
    int keyInterval;                    // frames from one key frame to the next
};

void PrintTo(const SeekClip& clip, std::ostream* os) { *os << clip.name; }

const std::vector<std::string> kH264 = {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3",
                                        "-g", "25", "-keyint_min", "25", "-sc_threshold", "0"};

// B-frames reordered behind every key frame; mpeg2's groups are open, so the
// frames shown before a key frame need the one before it.
const SeekClip kClips[] = {
    {"H264InMkv", "in.mkv", kH264, 25},
    {"H264InMp4", "in.mp4", kH264, 25},
    {"InterlacedMpeg2InTs", "in.ts",
     {"-c:v", "mpeg2video", "-bf", "2", "-g", "12", "-q:v", "4", "-flags", "+ildct+ilme",
      "-top", "1"},
     12},
};

std::string MakeClip(const TempDir& dir, const SeekClip& clip, int frames = kFrames) {
    const std::string path = dir.File(clip.file);
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     "testsrc2=size=96x64:rate=25,noise=alls=20:allf=t",
                                     "-frames:v", std::to_string(frames)};
    args.insert(args.end(), clip.encoding.begin(), clip.encoding.end());
    args.push_back(path);
    Ffmpeg(args);
    return path;
}

// A frame's samples and properties, as one comparable line.
struct SeenFrame {
    std::string samples;
    std::optional<std::int64_t> pts;
    std::optional<std::int64_t> duration;
    std::uint32_t flags = 0;
    bool operator==(const SeenFrame& other) const {
        return samples == other.samples && pts == other.pts && duration == other.duration &&
               flags == other.flags;
    }
};

std::ostream& operator<<(std::ostream& os, const SeenFrame& frame) {
    return os << "pts " << frame.pts.value_or(-1) << " duration " << frame.duration.value_or(-1)
              << " flags " << frame.flags
              << " samples of " << frame.samples.size() << " bytes";
}

class OpenedClip {
public:
    explicit OpenedClip(const std::string& path, std::shared_ptr<media::PacketRelay> relay = nullptr)
        : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
        media::MediaInputOptions options;
        options.fd = fd_;
        options.relay = std::move(relay);
        reader = std::make_unique<media::FileReader>(options);
        frame_ = std::make_unique<HostFrame>(reader->Info());
        frame_->in.properties = &properties_;
    }
    ~OpenedClip() {
        reader.reset();
        ::close(fd_);
    }
    // The next frame, or nothing at the end.
    std::optional<SeenFrame> Next() {
        if (!ReadWhole(*reader, frame_->in)) return std::nullopt;
        return SeenFrame{std::string(frame_->bytes.begin(), frame_->bytes.end()), properties_.pts,
                         properties_.duration, properties_.flags};
    }
    std::vector<SeenFrame> Rest() {
        std::vector<SeenFrame> frames;
        while (std::optional<SeenFrame> frame = Next()) frames.push_back(*frame);
        return frames;
    }

    std::unique_ptr<media::FileReader> reader;

private:
    int fd_;
    std::unique_ptr<HostFrame> frame_;
    cli::FrameProperties properties_;
};

class FrameSeek : public ::testing::TestWithParam<SeekClip> {};

TEST_P(FrameSeek, EveryJumpGivesTheFrameOfAReadFromTheStart) {
    TempDir dir;
    const SeekClip& clip = GetParam();
    const std::string path = MakeClip(dir, clip);
    const std::vector<SeenFrame> frames = OpenedClip(path).Rest();
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(kFrames));

    OpenedClip jumping(path);
    EXPECT_EQ(jumping.reader->CountFrames(), kFrames);
    const int key = clip.keyInterval;
    // Around the key frames, the first and the last frame, backwards and forwards.
    for (const int frame : {2 * key + 1, key - 1, key, 0, kFrames - 1, 2 * key - 1, key + 1, 1, 2 * key}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        ASSERT_TRUE(jumping.reader->SeekToFrame(frame));
        const std::optional<SeenFrame> got = jumping.Next();
        ASSERT_TRUE(got);
        EXPECT_EQ(*got, frames[static_cast<std::size_t>(frame)]);
    }
    // Reading goes on from there.
    const std::optional<SeenFrame> after = jumping.Next();
    ASSERT_TRUE(after);
    EXPECT_EQ(*after, frames[static_cast<std::size_t>(2 * key + 1)]);

    // Past the end the reader is at the end, and can come back.
    for (const int frame : {kFrames, kFrames + 7}) {
        ASSERT_TRUE(jumping.reader->SeekToFrame(frame));
        EXPECT_FALSE(jumping.Next());
    }
    ASSERT_TRUE(jumping.reader->SeekToFrame(kFrames - 2));
    EXPECT_EQ(jumping.Rest(), std::vector<SeenFrame>(frames.end() - 2, frames.end()));
}

INSTANTIATE_TEST_SUITE_P(Media, FrameSeek, ::testing::ValuesIn(kClips),
                         [](const ::testing::TestParamInfo<SeekClip>& info) {
                             return std::string(info.param.name);
                         });

TEST(FrameSeekRefused, PipeOrCopiedStreamsStayWhereTheyWere) {
    TempDir dir;
    const std::string path = MakeClip(dir, kClips[0], 6);
    const std::vector<SeenFrame> frames = OpenedClip(path).Rest();
    ASSERT_EQ(frames.size(), 6u);

    // A reader whose other streams go to a writer reads only forward.
    OpenedClip relayed(path, std::make_shared<media::PacketRelay>());
    ASSERT_TRUE(relayed.Next());
    EXPECT_FALSE(relayed.reader->SeekToFrame(0));
    EXPECT_EQ(relayed.Rest(), std::vector<SeenFrame>(frames.begin() + 1, frames.end()));

    cli::test::FilledPipe pipe(ReadFile(path));
    cli::ByteReader bytes(pipe.Fd());
    media::MediaInputOptions options;
    options.fd = pipe.Fd();
    options.bytes = &bytes;
    media::FileReader piped(options);
    EXPECT_EQ(piped.CountFrames(), -1);
    EXPECT_FALSE(piped.SeekToFrame(3));
    HostFrame frame(piped.Info());
    ASSERT_TRUE(ReadWhole(piped, frame.in));
    EXPECT_EQ(std::string(frame.bytes.begin(), frame.bytes.end()), frames[0].samples);
}

}  // namespace
}  // namespace test
}  // namespace harnox
