// Jumping to a frame of a video file gives the frame a read from the start
// gives as that frame, whatever the codec's reordering and the container's
// index, forwards and backwards and past the end; inputs that cannot jump
// say so and stay where they were.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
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
    // ffmpeg's options for a copy that cuts the clip's start; none: no copy.
    std::vector<std::string> cut;
};

void PrintTo(const SeekClip& clip, std::ostream* os) { *os << clip.name; }

const std::vector<std::string> kH264 = {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3",
                                        "-g", "25", "-keyint_min", "25", "-sc_threshold", "0"};

// B-frames reordered behind every key frame; mpeg2's groups are open, so the
// frames shown before a key frame need the one before it; the cut mp4's edit
// list starts between key frames, so its first frames are decoded but not
// shown.
const SeekClip kClips[] = {
    {"H264InMkv", "in.mkv", kH264, {}},
    {"H264InMp4", "in.mp4", kH264, {}},
    {"InterlacedMpeg2InTs", "in.ts",
     {"-c:v", "mpeg2video", "-bf", "2", "-g", "12", "-q:v", "4", "-flags", "+ildct+ilme", "-top", "1"},
     {}},
    {"H264InMp4CutBetweenKeyFrames", "in.mp4", kH264, {"-ss", "0.5"}},
    {"OpenGopH264InMkv", "open.mkv",
     {"-c:v", "libx264", "-preset", "veryfast", "-bf", "3", "-g", "25", "-keyint_min", "25",
      "-sc_threshold", "0", "-x264-params", "open-gop=1"},
     {}},
    {"Vp9InWebm", "in.webm",
     {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-g", "25", "-auto-alt-ref", "1",
      "-lag-in-frames", "10"},
     {}},
};

std::string MakeClip(const TempDir& dir, const SeekClip& clip, int frames = kFrames) {
    const std::string made = dir.File(clip.file);
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     "testsrc2=size=96x64:rate=25,noise=alls=20:allf=t",
                                     "-frames:v", std::to_string(frames)};
    args.insert(args.end(), clip.encoding.begin(), clip.encoding.end());
    args.push_back(made);
    Ffmpeg(args);
    if (clip.cut.empty()) return made;
    const std::string cut = dir.File(std::string("cut-") + clip.file);
    args = clip.cut;
    args.insert(args.end(), {"-i", made, "-c", "copy", cut});
    Ffmpeg(args);
    return cut;
}

// The numbers of the key frames among the frames ffmpeg decodes.
std::vector<int> KeyFrames(const std::string& path) {
    std::istringstream lines(Probe(path, {"-select_streams", "v:0", "-show_entries", "frame=key_frame"}));
    std::vector<int> keys;
    int frame = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;  // side data's
        if (line[0] == '1') keys.push_back(frame);
        ++frame;
    }
    return keys;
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
    const auto count = static_cast<int>(frames.size());
    std::vector<int> keys = KeyFrames(path);
    keys.erase(keys.begin(), std::upper_bound(keys.begin(), keys.end(), 0));
    ASSERT_GE(keys.size(), 2u);

    OpenedClip jumping(path);
    EXPECT_EQ(jumping.reader->CountFrames(), count);
    const int key = keys[0];
    const int next = keys[1];
    // Around the key frames, the first and the last frame, backwards and forwards.
    for (const int frame : {next + 1, key - 1, key, 0, count - 1, next - 1, key + 1, 1, next}) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        ASSERT_TRUE(jumping.reader->SeekToFrame(frame));
        // The frame, and reading goes on from there.
        for (const int read : {frame, frame + 1}) {
            const std::optional<SeenFrame> got = jumping.Next();
            ASSERT_EQ(got.has_value(), read < count);
            if (got) {
                EXPECT_EQ(*got, frames[static_cast<std::size_t>(read)]) << "frame " << read;
            }
        }
    }

    // Past the end the reader is at the end, and can come back.
    for (const int frame : {count, count + 7}) {
        ASSERT_TRUE(jumping.reader->SeekToFrame(frame));
        EXPECT_FALSE(jumping.Next());
    }
    ASSERT_TRUE(jumping.reader->SeekToFrame(count - 2));
    EXPECT_EQ(jumping.Rest(), std::vector<SeenFrame>(frames.end() - 2, frames.end()));
}

INSTANTIATE_TEST_SUITE_P(Media, FrameSeek, ::testing::ValuesIn(kClips),
                         [](const ::testing::TestParamInfo<SeekClip>& info) {
                             return std::string(info.param.name);
                         });

std::vector<std::string> Samples(const std::vector<SeenFrame>& frames) {
    std::vector<std::string> samples;
    for (const SeenFrame& frame : frames) samples.push_back(frame.samples);
    return samples;
}

// Readers that cannot jump say so before they move: the caller reads on or
// opens the input again.
TEST(FrameSeekRefused, TheReaderStaysWhereItWas) {
    TempDir dir;
    const std::string path = MakeClip(dir, kClips[0], 6);
    const std::vector<SeenFrame> frames = OpenedClip(path).Rest();
    ASSERT_EQ(frames.size(), 6u);
    const std::vector<std::string> samples = Samples(frames);

    // A reader whose other streams go to a writer reads only forward.
    OpenedClip relayed(path, std::make_shared<media::PacketRelay>());
    ASSERT_TRUE(relayed.Next());
    EXPECT_FALSE(relayed.reader->SeekToFrame(0));
    EXPECT_EQ(relayed.Rest(), std::vector<SeenFrame>(frames.begin() + 1, frames.end()));

    // An elementary stream's packets have no times that tell the order
    // B-frames are shown in.
    const std::string bare = dir.File("in.h264");
    Ffmpeg({"-i", path, "-c", "copy", "-bsf:v", "h264_mp4toannexb", bare});
    OpenedClip untimed(bare);
    ASSERT_TRUE(untimed.Next());
    EXPECT_EQ(untimed.reader->CountFrames(), -1);
    EXPECT_FALSE(untimed.reader->SeekToFrame(0));
    EXPECT_EQ(Samples(untimed.Rest()), std::vector<std::string>(samples.begin() + 1, samples.end()));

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
    EXPECT_EQ(std::string(frame.bytes.begin(), frame.bytes.end()), samples[0]);
}

}  // namespace
}  // namespace test
}  // namespace harnox
