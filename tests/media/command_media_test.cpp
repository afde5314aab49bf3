// Video files through the built command and module: the pictures are the
// ones the Y4M path gives for the same decoded frames, and everything else
// in the file comes through.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <unistd.h>

#include "media_fixture.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

const char kSpan[] = "span=5";  // fits one eighth of 64 rows, and of 48-row fields

// The Y4M path's output for input's decoded frames: ffmpeg decodes, the
// command filters the Y4M stream.
std::vector<std::string> Reference(const TempDir& dir, const std::string& input) {
    const std::string decoded = dir.File("decoded.y4m");
    const std::string filtered = dir.File("reference.y4m");
    // Every decoded picture once: no frames repeated to fill gaps in time.
    Ffmpeg({"-i", input, "-map", "0:v:0", "-fps_mode", "passthrough", "-strict", "-1", "-f", "yuv4mpegpipe", decoded});
    const ChildResult run = Harnox({decoded, filtered, kSpan});
    EXPECT_EQ(run.status, 0) << run.err;
    return Hashes(FrameHashes(filtered));
}

std::vector<std::string> Slice(const std::vector<std::string>& all, std::size_t from,
                               std::size_t count) {
    from = std::min(from, all.size());
    count = std::min(count, all.size() - from);
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(from),
                                    all.begin() + static_cast<std::ptrdiff_t>(from + count));
}

std::string VideoFormat(const std::string& path) {
    return Probe(path, {"-select_streams", "v:0", "-show_entries", "stream=codec_name,pix_fmt"});
}

class VideoFiles : public ::testing::TestWithParam<TaggedClip> {};

TEST_P(VideoFiles, FilteredLikeTheY4mPathWithEverythingElseKept) {
    const TaggedClip& clip = GetParam();
    TempDir dir;
    const std::string input = MakeTaggedClip(dir, clip);
    const std::string output = dir.File("out.mkv");
    const ChildResult run = Harnox({"--encoder", "ffv1", input, output, kSpan});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(WithoutSummary(run.err), "");

    const std::vector<std::string> filtered = Hashes(FrameHashes(output));
    EXPECT_EQ(filtered, Reference(dir, input));
    EXPECT_NE(filtered, Hashes(FrameHashes(input)));  // the filter did something
    ExpectEverythingElseKept(input, output, clip);
}

INSTANTIATE_TEST_SUITE_P(Media, VideoFiles, ::testing::Values(kMkvClip, kMp4Clip),
                         [](const ::testing::TestParamInfo<TaggedClip>& info) {
                             return info.param.name;
                         });

TEST(VideoFiles, DefaultEncoderIsX264AtCrf18) {
    TempDir dir;
    const std::string input = MakeTaggedClip(dir, kMkvClip);
    const std::string output = dir.File("out.mp4");
    const ChildResult run = Harnox({input, output, kSpan});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(PacketHash(output, "0:a"), PacketHash(input, "0:a"));  // FLAC in mp4 too
    EXPECT_EQ(Probe(output, {"-select_streams", "v:0", "-show_entries", "stream=codec_name"}), "h264");
    // x264 records its settings in the stream.
    const std::string settings = Ffmpeg({"-i", output, "-map", "0:v", "-c", "copy", "-f", "h264", "-"});
    EXPECT_NE(settings.find("crf=18.0"), std::string::npos);
    EXPECT_EQ(Hashes(FrameHashes(output)).size(), 12u);
    EXPECT_EQ(VideoTraits(output), VideoTraits(input));  // interlaced stays interlaced
}

// A Y4M run must not pay for FFmpeg's libraries, nor any run for the tuning
// server's: the dynamic loader's own report shows what each run loads.
TEST(VideoFiles, OnlyVideoFilesLoadTheMediaLibrary) {
    TempDir dir;
    const std::string input = MakeTaggedClip(dir, kMkvClip);
    const std::string y4m = dir.File("in.y4m");
    Ffmpeg({"-i", input, "-f", "yuv4mpegpipe", y4m});
    ChildOptions loaderReport;
    loaderReport.environment = {"LD_DEBUG=libs"};
    ChildResult run = Harnox({y4m, dir.File("out.y4m"), kSpan}, loaderReport);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("libharnox.so"), std::string::npos);  // the report is there
    EXPECT_EQ(run.err.find("libharnox_media"), std::string::npos);
    EXPECT_EQ(run.err.find("libavformat"), std::string::npos);
    EXPECT_EQ(run.err.find("libharnox_tune"), std::string::npos);

    run = Harnox({input, dir.File("out.mkv"), kSpan}, loaderReport);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("libharnox_media.so"), std::string::npos);
    EXPECT_NE(run.err.find("libavformat"), std::string::npos);
    // The tuning server's web libraries load for --tune alone.
    EXPECT_EQ(run.err.find("libharnox_tune"), std::string::npos);
    EXPECT_EQ(run.err.find("libcpp-httplib"), std::string::npos);
}

TEST(VideoFiles, FromStandardInputAndAsY4mToStandardOutput) {
    TempDir dir;
    const std::string input = MakeTaggedClip(dir, kMkvClip);
    const std::vector<std::string> reference = Reference(dir, input);

    ChildOptions fromFile;
    fromFile.stdinPath = input;
    ChildResult run = Harnox({"--encoder", "ffv1", "-", dir.File("out.mkv"), kSpan}, fromFile);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Hashes(FrameHashes(dir.File("out.mkv"))), reference);
    EXPECT_EQ(PacketHash(dir.File("out.mkv"), "0:a"), PacketHash(input, "0:a"));

    run = Harnox({input, "-", kSpan});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(run.out.compare(0, 10, "YUV4MPEG2 "), 0);
    WriteFile(dir.File("out.y4m"), run.out);
    EXPECT_EQ(Hashes(FrameHashes(dir.File("out.y4m"))), reference);
}

TEST(VideoFiles, CutShortFileGivesAFinishedOutputAndStatusOne) {
    TempDir dir;
    const std::string whole = dir.File("whole.mkv");
    MakeKeyFramedClip(whole);
    const std::string bytes = ReadFile(whole);
    const std::string cut = dir.File("cut.mkv");
    WriteFile(cut, bytes.substr(0, bytes.size() * 6 / 10));
    const std::string output = dir.File("out.mkv");
    const ChildResult run = Harnox({"--encoder", "ffv1", cut, output, kSpan});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(cut + ": frame "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("harnox: stopped at frame "), std::string::npos) << run.err;
    const std::vector<std::string> written = Hashes(FrameHashes(output));
    ASSERT_GT(written.size(), 0u);
    EXPECT_LT(written.size(), 24u);
    EXPECT_NE(run.err.find("the " + std::to_string(written.size()) + " frames before it were written"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(written, Slice(Reference(dir, whole), 0, written.size()));
}

// Bytes of the key frame at frame 12 overwritten: the run stops at the
// damage and the output holds the frames before it, every one of them whole.
// The decoder works on several frames at once and logs the damage before the
// damaged frame comes out, without always marking that frame, so the frames
// still inside it then are not taken either: the stop may come up to a few
// frames early, and the message names the frame it came at.
TEST(VideoFiles, DamagedFrameStopsTheClipBeforeIt) {
    TempDir dir;
    const std::string whole = dir.File("whole.mkv");
    MakeKeyFramedClip(whole);
    std::istringstream packets(Probe(whole, {"-select_streams", "v", "-show_entries", "packet=size,pos"}));
    std::string line;
    for (int k = 0; k <= 12; ++k) std::getline(packets, line);
    const std::size_t size = std::stoul(line.substr(0, line.find(',')));
    const std::size_t pos = std::stoul(line.substr(line.find(',') + 1));
    std::string bytes = ReadFile(whole);
    std::uint32_t noise = 12345;
    for (std::size_t i = pos + size / 3; i < pos + size / 3 + 64; ++i) {
        noise = noise * 1103515245u + 12345u;
        bytes[i] = static_cast<char>(noise >> 24);
    }
    const std::string damaged = dir.File("damaged.mkv");
    WriteFile(damaged, bytes);

    const std::string output = dir.File("out.mkv");
    const ChildResult run = Harnox({"--encoder", "ffv1", damaged, output, kSpan});
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> written = Hashes(FrameHashes(output));
    ASSERT_LE(written.size(), 12u) << run.err;
    ASSERT_GE(written.size(), 4u) << run.err;
    const std::string at = damaged + ": frame " + std::to_string(written.size()) + " (0-based): ";
    EXPECT_TRUE(run.err.find(at + "the decoder reports the frame damaged") != std::string::npos ||
                run.err.find(at + "the input is damaged or cut short") != std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("the " + std::to_string(written.size()) + " frames before it were written"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(written, Slice(Reference(dir, whole), 0, written.size()));
}

// A transport stream picked up between key frames: the decoder's complaints
// before the first picture stop nothing, as they stop nothing for ffmpeg.
TEST(VideoFiles, TransportStreamJoinedBetweenKeyFrames) {
    TempDir dir;
    const std::string whole = dir.File("whole.ts");
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25,noise=alls=20:allf=t", "-f", "lavfi",
            "-i", "sine=sample_rate=48000", "-t", "2", "-c:v", "libx264", "-preset", "veryfast",
            "-g", "12", "-c:a", "mp2", whole});
    const std::string bytes = ReadFile(whole);
    const std::size_t cut = bytes.size() * 3 / 10 / 188 * 188;  // whole transport packets
    const std::string joined = dir.File("joined.ts");
    WriteFile(joined, bytes.substr(cut));
    const std::string output = dir.File("out.mkv");
    const ChildResult run = Harnox({"--encoder", "ffv1", joined, output, kSpan});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> reference = Reference(dir, joined);
    EXPECT_GT(reference.size(), 10u);
    EXPECT_EQ(Hashes(FrameHashes(output)), reference);
}

// A stream whose pictures change size stops at the first one that differs;
// the size is the first picture's, whatever the header said.
TEST(VideoFiles, SizeChangeStopsAtTheFrameThatChanges) {
    TempDir dir;
    std::string joined;
    for (const char* size : {"96x64", "128x96"}) {
        const std::string part = dir.File(std::string(size) + ".ts");
        Ffmpeg({"-f", "lavfi", "-i", std::string("testsrc2=size=") + size + ":rate=25", "-frames:v",
                "6", "-c:v", "libx264", "-preset", "veryfast", part});
        joined += ReadFile(part);
    }
    WriteFile(dir.File("in.ts"), joined);
    const std::string output = dir.File("out.mkv");
    const ChildResult run = Harnox({"--encoder", "ffv1", dir.File("in.ts"), output, kSpan});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("frame 6 (0-based): the video changes from 96x64 yuv420p to 128x96 "
                           "yuv420p"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Hashes(FrameHashes(output)).size(), 6u);
}

// --start and --frames pick the same frames from every kind of input, and
// ranges that cover a file join back into the whole with ffmpeg's concat
// demuxer.
TEST(VideoFiles, RangesOfEveryInputKind) {
    TempDir dir;
    const std::string input = MakeTaggedClip(dir, kMkvClip);
    const std::vector<std::string> reference = Reference(dir, input);
    const std::string y4m = dir.File("decoded.y4m");  // made by Reference

    for (const std::string& source : {input, y4m}) {
        for (const char* output : {"range.mkv", "range.y4m"}) {
            const ChildResult run = Harnox({"-y", "--encoder", "ffv1", "--start", "3", "--frames",
                                            "5", source, dir.File(output), kSpan});
            ASSERT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(Hashes(FrameHashes(dir.File(output))), Slice(reference, 3, 5))
                << source << " -> " << output;
        }
    }

    // A range past the end holds nothing, sound included.
    const ChildResult past = Harnox({"--encoder", "ffv1", "--start", "20", input, dir.File("past.mkv"), kSpan});
    ASSERT_EQ(past.status, 0) << past.err;
    const std::string sound = Ffmpeg({"-i", input, "-map", "0:a", "-c", "copy", "-f", "flac", "-"});
    EXPECT_LT(ReadFile(dir.File("past.mkv")).size(), sound.size() / 4);

    // Each chunk's other streams run on past its last frame by up to a
    // packet, so the list gives each chunk's length in frames; the joined
    // video takes the other streams from the original.
    std::string list;
    for (int start = 0; start < 12; start += 5) {
        const std::string chunk = dir.File("chunk" + std::to_string(start) + ".mkv");
        const ChildResult run = Harnox({"--encoder", "ffv1", "--start", std::to_string(start),
                                        "--frames", "5", input, chunk, kSpan});
        ASSERT_EQ(run.status, 0) << run.err;
        const int frames = std::min(5, 12 - start);
        list += "file '" + chunk + "'\nduration " + std::to_string(frames * 0.04) + "\n";
    }
    WriteFile(dir.File("list.txt"), list);
    const std::string joined = dir.File("joined.mkv");
    Ffmpeg({"-f", "concat", "-safe", "0", "-i", dir.File("list.txt"), "-i", input, "-map", "0:v",
            "-map", "1", "-map", "-1:v", "-c", "copy", joined});
    EXPECT_EQ(Hashes(FrameHashes(joined)), reference);
    EXPECT_EQ(FrameTimes(joined), FrameTimes(input));
    EXPECT_EQ(PacketHash(joined, "0:a"), PacketHash(input, "0:a"));
}

TEST(VideoFiles, RgbIntoX264IsRefusedWithEncodersThatCan) {
    TempDir dir;
    const std::string input = dir.File("rgba.nut");
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-frames:v", "2", "-pix_fmt",
            "bgra", "-c:v", "rawvideo", input});
    const std::string output = dir.File("out.mkv");
    const ChildResult run = Harnox({"--encoder", "libx264", input, output, kSpan});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("harnox: " + output + ": the libx264 encoder cannot take the clip's "
                           "RGB32 with alpha"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("encoders that can: ffv1, utvideo"), std::string::npos) << run.err;
    EXPECT_FALSE(Exists(output));

    // Left to itself, the command picks an encoder that keeps the alpha.
    const ChildResult chosen = Harnox({input, output, kSpan});
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_EQ(WithoutSummary(chosen.err), "harnox: encoding with ffv1, which keeps the clip's RGB32 with alpha (libx264 does not)\n");
    EXPECT_EQ(VideoFormat(output), "ffv1,bgra");
}

// A container's count may be wrong, or a guess from its duration: shown as
// one. A count the user gives with --frames is exact.
TEST(VideoFiles, ProgressTotalFromTheContainer) {
    TempDir dir;
    const std::string input = MakeTaggedClip(dir, kMkvClip);
    ChildOptions terminal;
    terminal.stderrOnTerminal = true;
    const ChildResult run = Harnox({"--encoder", "ffv1", input, dir.File("out.mkv"), kSpan}, terminal);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("harnox: 12/about 12 frames, "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("ETA"), std::string::npos) << run.err;

    const ChildResult part = Harnox(
        {"--encoder", "ffv1", "--frames", "5", input, dir.File("part.mkv"), kSpan}, terminal);
    ASSERT_EQ(part.status, 0) << part.err;
    EXPECT_NE(part.err.find("harnox: 5/5 frames, "), std::string::npos) << part.err;
    EXPECT_EQ(part.err.find("about"), std::string::npos) << part.err;
}

// One line closes a run that went well: the frames the file holds, and its
// size; a pipe's size is not known. --quiet leaves it out.
TEST(VideoFiles, ASummaryLineClosesTheRun) {
    TempDir dir;
    const std::string input = MakeTaggedClip(dir, kMkvClip);
    const std::string output = dir.File("out.mkv");
    // An encoder given by name, so that no note of the choice comes first.
    ChildResult run = Harnox({"--encoder", "libx264", input, output, kSpan});
    ASSERT_EQ(run.status, 0) << run.err;
    const std::string frames = Probe(output, {"-count_packets", "-select_streams", "v",
                                              "-show_entries", "stream=nb_read_packets"});
    ASSERT_EQ(frames, "12");
    const std::string start = "harnox: " + frames + " frames in ";
    EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(" fps), "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" KiB written to " + output + "\n"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;

    run = Harnox({input, "-", kSpan});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.rfind(start, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(" fps), written to standard output\n"), std::string::npos) << run.err;

    run = Harnox({"--quiet", "-y", input, output, kSpan});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
}

// Frames decoded from a video file count against memory as a raw stream's
// do: a frame too large for every worker to hold its share takes fewer.
TEST(VideoFiles, AFrameTooLargeForEveryWorkerTakesFewerWorkers) {
    const std::uint64_t frameBytes = 7680ull * 4320 * 3 / 2;
    const std::uint64_t memory = static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) *
                                 static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // Two frames and a scratch of up to two frames per worker, and three more.
    if (memory / 2 / frameBytes >= 4 * 256 + 3) GTEST_SKIP() << "256 workers fit in memory";
    TempDir dir;
    const std::string input = dir.File("in.avi");
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=7680x4320:rate=25", "-frames:v", "1", "-c:v",
            "mjpeg", "-pix_fmt", "yuvj420p", input});
    const ChildResult run = Harnox({"--threads", "256", input, dir.File("out.y4m")});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.rfind("harnox: 7680x4320 frames take 48 MiB each; ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(" threads instead of 256 keep the frames in flight within memory\n"),
              std::string::npos)
        << run.err;
}

// Video files of deeper and wider layouts, as ffmpeg makes them: a few frames
// with sound.
struct DeepFile {
    const char* name;
    const char* pixFmt;
    const char* codec;
    const char* encoder;  // the one the command picks by itself
};

void PrintTo(const DeepFile& f, std::ostream* os) { *os << f.name; }

std::string MakeDeepFile(const TempDir& dir, const DeepFile& f) {
    const std::string path = dir.File(std::string(f.name) + ".mkv");
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25:alpha=200,format=rgba,noise=alls=20:allf=t",
            "-f", "lavfi", "-i", "sine=duration=0.2", "-frames:v", "4", "-pix_fmt", f.pixFmt, "-c:v",
            f.codec, "-c:a", "flac", path});
    return path;
}

class DeepFiles : public ::testing::TestWithParam<DeepFile> {};

TEST_P(DeepFiles, KeepTheirLayoutDepthCodecAndSound) {
    const DeepFile& f = GetParam();
    TempDir dir;
    const std::string input = MakeDeepFile(dir, f);
    const std::string output = dir.File("out.mkv");
    const ChildResult run = Harnox({input, output, kSpan});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(std::string("harnox: encoding with ") + f.encoder + ", the input's codec"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(VideoFormat(output), VideoFormat(input));
    EXPECT_EQ(PacketHash(output, "0:a"), PacketHash(input, "0:a"));
}

INSTANTIATE_TEST_SUITE_P(Media, DeepFiles,
                         ::testing::Values(DeepFile{"hevc10", "yuv420p10le", "libx265", "libx265"},
                                           DeepFile{"h264_10", "yuv420p10le", "libx264", "libx264"},
                                           DeepFile{"hevc444_12", "yuv444p12le", "libx265", "libx265"},
                                           DeepFile{"prores422_10", "yuv422p10le", "prores_ks", "prores_ks"},
                                           DeepFile{"grey", "gray", "ffv1", "ffv1"},
                                           DeepFile{"grey10", "gray10le", "ffv1", "ffv1"},
                                           DeepFile{"alpha", "yuva420p", "ffv1", "ffv1"},
                                           DeepFile{"rgb16", "gbrp16le", "ffv1", "ffv1"}),
                         [](const ::testing::TestParamInfo<DeepFile>& info) { return info.param.name; });

// 10-bit H.264 keeps its depth by default and through ffv1, whose pictures
// are the Y4M path's.
TEST(DeepFiles, TenBitH264ThroughFfv1IsTheY4mPathsResult) {
    TempDir dir;
    const std::string input = MakeDeepFile(dir, {"h264_10", "yuv420p10le", "libx264", "libx264"});
    const std::string output = dir.File("out.mkv");
    const ChildResult run = Harnox({"--encoder", "ffv1", input, output, kSpan});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(VideoFormat(output), "ffv1,yuv420p10le");
    EXPECT_EQ(PacketHash(output, "0:a"), PacketHash(input, "0:a"));
    const std::vector<std::string> filtered = Hashes(FrameHashes(output));
    EXPECT_EQ(filtered, Reference(dir, input));
    EXPECT_NE(filtered, Hashes(FrameHashes(input)));
}

// Where libx264 cannot keep the samples, an encoder that can is chosen and
// named; where the container holds none, nothing is written.
TEST(DeepFiles, EncoderThatKeepsTheSamplesOrARefusalNamingThem) {
    TempDir dir;
    const std::string twelve = MakeDeepFile(dir, {"y12", "yuv420p12le", "ffv1", ""});
    const ChildResult kept = Harnox({twelve, dir.File("out.mp4"), kSpan});
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_NE(kept.err.find("harnox: encoding with libx265, which keeps the clip's YUV420P12 (libx264 does not)\n"),
              std::string::npos)
        << kept.err;
    EXPECT_EQ(VideoFormat(dir.File("out.mp4")), "hevc,yuv420p12le");

    const std::string rgb16 = MakeDeepFile(dir, {"rgb16", "gbrp16le", "ffv1", ""});
    const ChildResult refused = Harnox({rgb16, dir.File("refused.mp4"), kSpan});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("no encoder here keeps the clip's RGBP16 in the mp4 container; encoders and "
                               "containers that do: ffv1 (matroska, nut)"),
              std::string::npos)
        << refused.err;
    EXPECT_FALSE(Exists(dir.File("refused.mp4")));
}

}  // namespace
}  // namespace test
}  // namespace harnox
