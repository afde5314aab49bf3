// The other streams of a video file on their way to the output when the file
// does what files in the wild do: a stream that starts half way, sound that
// runs on long after the last picture, a timestamp that steps back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdint>

#include "media_fixture.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

const char kSpan[] = "span=5";

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Two transport streams joined, as `cat a.ts b.ts` joins them: the second
// brings a stream the first did not have. Read from a pipe, the header tells
// of the first part only.
TEST(CopiedStreams, AStreamThatStartsHalfWayIsLeftOutWithAWarning) {
    TempDir dir;
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-f", "lavfi", "-i",
            "sine=f=440:r=48000", "-t", "10", "-c:v", "libx264", "-c:a", "mp2", dir.File("a.ts")});
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-f", "lavfi", "-i",
            "sine=f=440:r=48000", "-f", "lavfi", "-i", "sine=f=880:r=48000", "-t", "1", "-map", "0",
            "-map", "1", "-map", "2", "-c:v", "libx264", "-c:a", "mp2", "-output_ts_offset", "10",
            dir.File("b.ts")});
    const std::string joined = ReadFile(dir.File("a.ts")) + ReadFile(dir.File("b.ts"));
    // Whole, and cut where the rest of the file is read for the sound.
    for (const std::vector<std::string>& range : {std::vector<std::string>{},
                                                  std::vector<std::string>{"--frames", "200"}}) {
        SCOPED_TRACE(range.empty() ? "whole" : "200 frames");
        std::vector<std::string> args = range;
        const std::string output = dir.File("out.mkv");
        args.insert(args.end(), {"-y", "-", output, kSpan});
        ChildOptions options;
        options.stdinData = joined;
        const ChildResult run = Harnox(args, options);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(Count(run.err, "leaving out stream #2 (audio, mp2): it starts in the middle of the input"),
                  1u)
            << run.err;
        EXPECT_EQ(Probe(output, {"-show_entries", "stream=codec_name"}), "h264\nmp2");
    }
}

// One audio tag of an flv steps 200 ms back, as a damaged recording may.
std::string WithATimeStepBack(const std::string& flv) {
    std::string bytes = flv;
    std::size_t at = 9 + 4;  // the header, the first tag's back pointer
    int audio = 0;
    while (at + 11 <= bytes.size()) {
        const auto byte = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])); };
        const std::uint32_t size = byte(1) << 16 | byte(2) << 8 | byte(3);
        if (byte(0) == 8 && ++audio == 30) {
            const std::uint32_t time = (byte(7) << 24 | byte(4) << 16 | byte(5) << 8 | byte(6)) - 200;
            bytes[at + 4] = static_cast<char>(time >> 16);
            bytes[at + 5] = static_cast<char>(time >> 8);
            bytes[at + 6] = static_cast<char>(time);
            bytes[at + 7] = static_cast<char>(time >> 24);
        }
        at += 11 + size + 4;
    }
    EXPECT_GE(audio, 30);
    return bytes;
}

TEST(CopiedStreams, ATimeThatStepsBackIsMovedOnWithOneWarning) {
    TempDir dir;
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-f", "lavfi", "-i",
            "sine=f=440:r=44100", "-t", "2", "-c:v", "libx264", "-c:a", "aac", "-b:a", "64k",
            dir.File("in.flv")});
    WriteFile(dir.File("back.flv"), WithATimeStepBack(ReadFile(dir.File("in.flv"))));
    const std::string output = dir.File("out.mp4");
    const ChildResult run = Harnox({dir.File("back.flv"), output, kSpan});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Count(run.err, "stream #1 (audio, aac)"), 1u) << run.err;
    EXPECT_NE(run.err.find("go back"), std::string::npos) << run.err;
    // Every picture, every sound packet, and an index that ffprobe reads.
    const std::string packets = "stream=nb_read_packets";
    EXPECT_EQ(Probe(output, {"-count_packets", "-select_streams", "v", "-show_entries", packets}),
              Probe(dir.File("back.flv"), {"-count_packets", "-select_streams", "v", "-show_entries", packets}));
    EXPECT_EQ(Probe(output, {"-count_packets", "-select_streams", "a", "-show_entries", packets}),
              Probe(dir.File("back.flv"), {"-count_packets", "-select_streams", "a", "-show_entries", packets}));
}

// The command's peak resident memory in KiB, from the kernel's count for
// the child; -1 when it could not run.
long PeakKilobytes(const std::vector<std::string>& args, int* status) {
    std::vector<std::string> copies = args;
    copies.insert(copies.begin(), HARNOX_COMMAND);
    std::vector<char*> argv;
    for (std::string& arg : copies) argv.push_back(&arg[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    struct rusage usage {};
    int waited = 0;
    if (::wait4(pid, &waited, 0, &usage) != pid) return -1;
    *status = WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
    return usage.ru_maxrss;
}

// One picture, then minutes of sound in packets of 5 ms: the sound goes to
// the output as it is read, so ten minutes take about what one does.
TEST(CopiedStreams, SoundLongAfterTheLastPictureTakesNoMoreMemory) {
    if (kAddressSanitizer) GTEST_SKIP() << "the sanitizer keeps freed memory for a while";
    TempDir dir;
    Ffmpeg({"-f", "lavfi", "-i", "color=size=64x48:rate=25", "-frames:v", "1", "-c:v", "libx264",
            dir.File("picture.mkv")});
    long peak[2] = {0, 0};
    const int minutes[2] = {1, 10};
    for (int i = 0; i < 2; ++i) {
        const std::string input = dir.File(std::to_string(minutes[i]) + ".mkv");
        Ffmpeg({"-i", dir.File("picture.mkv"), "-f", "lavfi", "-i",
                "sine=r=8000:samples_per_frame=40:d=" + std::to_string(minutes[i] * 60), "-c:v",
                "copy", "-c:a", "pcm_u8", input});
        const std::string output = dir.File("out.mkv");
        int status = -1;
        peak[i] = PeakKilobytes({"-y", input, output, kSpan}, &status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(PacketHash(output, "0:a"), PacketHash(input, "0:a"));
    }
    EXPECT_LT(peak[1] - peak[0], 30 * 1024) << peak[0] << " KiB for one minute, " << peak[1]
                                            << " KiB for ten";
}

}  // namespace
}  // namespace test
}  // namespace harnox
