// The built command end to end: streams in, streams out, exit status and
// messages, against the core's ProcessFrame on the same frames.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "clip_model.h"
#include "child_process.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

const std::string kCommand = HARNOX_COMMAND;
const char kFfmpeg[] = "/usr/bin/ffmpeg";

// Light, the module's own defaults, so that a run given no settings is the
// reference filter's with Settings{}.
ChildResult Harnox(std::vector<std::string> args, const std::string& stdinData = "",
                   bool stderrOnTerminal = false) {
    args.insert(args.begin(), {kCommand, "--strength", "light"});
    ChildOptions options;
    options.stdinData = stdinData;
    options.stderrOnTerminal = stderrOnTerminal;
    return RunChild(args, options);
}

// The stream's header and its first frames.
std::string Prefix(const Clip& clip, std::size_t frames) {
    std::string bytes =
        clip.kind == StreamKind::Y4m420 || clip.kind == StreamKind::Y4m422 ? Y4mHeader(clip) : "";
    for (std::size_t k = 0; k < frames; ++k) bytes += EncodeFrame(clip, k);
    return bytes;
}

struct FormatCase {
    StreamKind kind;
    std::vector<std::string> options;  // options and NAME=VALUE words
    Settings settings;
};

std::string Describe(const FormatCase& c) {
    std::string text = KindName(c.kind);
    for (const std::string& word : c.options) text += " " + word;
    return text;
}

class Formats : public ::testing::TestWithParam<FormatCase> {};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << Describe(c); }

// Each stream kind comes out exactly as ProcessFrame makes it, with the Y4M
// header's tags unchanged and RGB flipped and reordered to the frame server's
// layout on the way through.
TEST_P(Formats, GiveTheFramesOfProcessFrame) {
    const FormatCase& c = GetParam();
    const Clip clip = MakeClip(c.kind, 80, 72, 3, 7);
    TempDir dir;
    WriteFile(dir.File("in"), Encode(clip));
    std::vector<std::string> args = {"--threads", "2", dir.File("in"), dir.File("out")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ChildResult run = Harnox(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(WithoutSummary(run.err), "");
    EXPECT_TRUE(ReadFile(dir.File("out")) == Encode(Filter(clip, c.settings))) << Describe(c);
}

INSTANTIATE_TEST_SUITE_P(
    Command, Formats,
    ::testing::Values(
        FormatCase{StreamKind::Y4m420, {}, Settings{}},
        FormatCase{StreamKind::Y4m420, {"--i420", "span=5", "tol=3"},
                   Settings{5, 3, true, true, true, 5, 3, 5, 3}},
        FormatCase{StreamKind::Y4m422, {}, Settings{}},
        FormatCase{StreamKind::Y4m422, {"gu=false", "tol=4"},
                   Settings{9, 4, true, false, true, 9, 4, 9, 4}},
        FormatCase{StreamKind::Ppm, {}, Settings{}},
        FormatCase{StreamKind::Ppm, {"ry=false", "bv=false", "span=7"},
                   Settings{7, 2, false, true, false, 7, 2, 7, 2}},
        FormatCase{StreamKind::PamRgb, {"bv=false"}, Settings{9, 2, true, true, false, 9, 2, 9, 2}},
        FormatCase{StreamKind::PamRgba, {}, Settings{}}),
    [](const ::testing::TestParamInfo<FormatCase>& info) {
        return std::string(KindName(info.param.kind)) + "_" + std::to_string(info.index);
    });

// A 4:2:0 stream of an odd size as ffmpeg writes it (chroma halves rounded
// up), cut into its frames.
struct OddStream {
    int width, height;
    std::string header;                // with its '\n'
    std::vector<std::string> frames;  // samples only, Y then U then V
};

OddStream ReadOddStream(const std::string& bytes, int width, int height) {
    OddStream s{width, height, bytes.substr(0, bytes.find('\n') + 1), {}};
    const std::size_t chroma = static_cast<std::size_t>((width + 1) / 2) * ((height + 1) / 2);
    const std::size_t frameBytes = static_cast<std::size_t>(width) * height + 2 * chroma;
    for (std::size_t at = s.header.size(); at + 6 + frameBytes <= bytes.size();
         at += 6 + frameBytes) {
        s.frames.push_back(bytes.substr(at + 6, frameBytes));
    }
    return s;
}

// What the command should make of it: ProcessFrame on the luma plane and the
// top-left (width/2)x(height/2) of each chroma plane, and the chroma column
// and row beyond those exactly as they were.
std::string ExpectedOdd(const OddStream& s, const Settings& settings) {
    const int w = s.width, h = s.height, cw = (w + 1) / 2, ch = (h + 1) / 2;
    const std::size_t luma = static_cast<std::size_t>(w) * h;
    const std::size_t chroma = static_cast<std::size_t>(cw) * ch;
    Clip clip{StreamKind::Y4m420, w, h, {}};
    for (const std::string& frame : s.frames) {
        MemoryFrame m;
        m.main.assign(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(luma));
        for (int p = 0; p < 2; ++p) {
            std::vector<std::uint8_t>& plane = p == 0 ? m.u : m.v;
            for (int y = 0; y < h / 2; ++y) {
                const std::size_t row = luma + p * chroma + static_cast<std::size_t>(y) * cw;
                plane.insert(plane.end(), frame.begin() + static_cast<std::ptrdiff_t>(row),
                             frame.begin() + static_cast<std::ptrdiff_t>(row + w / 2));
            }
        }
        clip.frames.push_back(std::move(m));
    }
    const Clip filtered = Filter(clip, settings);
    std::string out = s.header;
    for (std::size_t k = 0; k < s.frames.size(); ++k) {
        std::string frame = s.frames[k];  // the extra column and row stay as they are
        const MemoryFrame& m = filtered.frames[k];
        frame.replace(0, luma, std::string(m.main.begin(), m.main.end()));
        for (int p = 0; p < 2; ++p) {
            const std::vector<std::uint8_t>& plane = p == 0 ? m.u : m.v;
            for (int y = 0; y < h / 2; ++y) {
                const std::size_t row = luma + p * chroma + static_cast<std::size_t>(y) * cw;
                const std::uint8_t* filteredRow =
                    plane.data() + static_cast<std::size_t>(y) * (w / 2);
                for (int x = 0; x < w / 2; ++x) frame[row + x] = static_cast<char>(filteredRow[x]);
            }
        }
        out += "FRAME\n" + frame;
    }
    return out;
}

TEST(Command, FiltersOdd420SizesAndKeepsTheExtraChroma) {
    if (::access(kFfmpeg, X_OK) != 0) GTEST_SKIP() << "no " << kFfmpeg;
    const struct {
        int width, height;
    } sizes[] = {{47, 45}, {48, 45}, {47, 46}};
    for (const auto& size : sizes) {
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        SCOPED_TRACE(name);
        TempDir dir;
        // Noise, so that samples fall both within and beyond the tolerance.
        const ChildResult made = RunChild(
            {kFfmpeg, "-v", "error", "-f", "lavfi", "-i", "testsrc=size=" + name + ":rate=25",
             "-vf", "noise=alls=12:allf=t", "-frames:v", "3", "-pix_fmt", "yuv420p", "-f",
             "yuv4mpegpipe", dir.File("in.y4m")});
        ASSERT_EQ(made.status, 0) << made.err;
        const OddStream in = ReadOddStream(ReadFile(dir.File("in.y4m")), size.width, size.height);
        ASSERT_EQ(in.frames.size(), 3u);
        const ChildResult run =
            Harnox({"--threads", "2", dir.File("in.y4m"), dir.File("out.y4m"), "span=5"});
        ASSERT_EQ(run.status, 0) << run.err;
        const std::string expected = ExpectedOdd(in, Settings{5, 2, true, true, true, 5, 2, 5, 2});
        EXPECT_NE(expected, ReadFile(dir.File("in.y4m")));  // the filter changed something
        EXPECT_TRUE(ReadFile(dir.File("out.y4m")) == expected);
        const ChildResult back =
            RunChild({kFfmpeg, "-v", "error", "-i", dir.File("out.y4m"), "-f", "null", "-"});
        EXPECT_EQ(back.status, 0) << back.err;
    }
}

// Streams that other tools write with small liberties: blank lines after the
// last Y4M frame, a PPM header comment ended by a carriage return.
TEST(Command, AcceptsBlankLinesAtTheEndAndCommentsEndedByCR) {
    const Clip y4m = MakeClip(StreamKind::Y4m420, 80, 72, 2, 15);
    const Clip ppm = MakeClip(StreamKind::Ppm, 80, 72, 2, 16);
    std::string ppmStream = Encode(ppm);
    ppmStream.replace(0, 3, "P6 # from a scanner\r");
    const struct {
        std::string in, expected;
    } cases[] = {{Encode(y4m) + "\n\r\n", Encode(Filter(y4m, Settings{}))},
                 {ppmStream, Encode(Filter(ppm, Settings{}))}};
    for (const auto& c : cases) {
        const ChildResult run = Harnox({"-", "-"}, c.in);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.out == c.expected);
    }
}

// Frames leave in input order whatever the number of filter instances.
TEST(Command, EveryThreadCountGivesTheSameBytes) {
    const Clip clip = MakeClip(StreamKind::Y4m420, 80, 72, 24, 11);
    const std::string expected = Encode(Filter(clip, Settings{}));
    TempDir dir;
    WriteFile(dir.File("in"), Encode(clip));
    for (const char* threads : {"1", "2", "3"}) {
        ChildResult run = Harnox({"-y", "--threads", threads, dir.File("in"), dir.File("out")});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(ReadFile(dir.File("out")) == expected) << "--threads " << threads;
    }
}

// A regular file's samples are read by position, a pipe's in turn: the
// same bytes come out either way, for every thread count, the FRAME lines'
// tags included, and image headers with comments and blank space between
// the images; so they do from a file on standard input whose descriptor
// comes already past bytes before the stream.
TEST(Command, AFileAndAPipeOfTheSameBytesGiveTheSameOutput) {
    const Clip clips[] = {MakeClip(StreamKind::Y4m420, 80, 72, 9, 21),
                          MakeClip(StreamKind::Y4m422, 80, 72, 5, 23),
                          MakeClip(StreamKind::Y4m422, 82, 73, 5, 24),
                          MakeClip(StreamKind::Ppm, 81, 75, 6, 25),
                          MakeClip(StreamKind::PamRgb, 80, 79, 5, 26),
                          MakeClip(StreamKind::PamRgba, 80, 72, 5, 27)};
    for (const Clip& clip : clips) {
        const bool y4m = clip.kind == StreamKind::Y4m420 || clip.kind == StreamKind::Y4m422;
        std::string stream = y4m ? Y4mHeader(clip) : "";
        for (std::size_t k = 0; k < clip.frames.size(); ++k) {
            std::string frame = EncodeFrame(clip, k);
            if (y4m && k % 4 == 1) frame.replace(0, 6, "FRAME Ib XN=" + std::to_string(k) + "\n");
            if (!y4m && k % 4 == 1) frame.insert(3, "# image " + std::to_string(k) + "\n");
            if (!y4m && k % 4 == 2) frame.insert(0, "\n \n");
            stream += frame;
        }
        TempDir dir;
        WriteFile(dir.File("in"), stream);
        WriteFile(dir.File("late"), "skip" + stream);
        for (const char* threads : {"1", "2", "3"}) {
            SCOPED_TRACE(std::string(KindName(clip.kind)) + " --threads " + threads);
            const ChildResult piped = Harnox({"--threads", threads, "-", "-"}, stream);
            ASSERT_EQ(piped.status, 0) << piped.err;
            const ChildResult file =
                Harnox({"-y", "--threads", threads, dir.File("in"), dir.File("out")});
            ASSERT_EQ(file.status, 0) << file.err;
            EXPECT_TRUE(ReadFile(dir.File("out")) == piped.out);
            const ChildResult late = RunChild(
                {"/bin/sh", "-c",
                 "{ dd bs=4 count=1 of=/dev/null 2>/dev/null;"
                 " \"$0\" --strength light --threads $1 - -; } < \"$2\"",
                 kCommand, threads, dir.File("late")});
            ASSERT_EQ(late.status, 0) << late.err;
            EXPECT_TRUE(late.out == piped.out);
        }
    }
}

// An 8K frame fits in memory with one worker but not with 256 (unless the
// machine has over 100 GB): the command takes fewer workers and says so once,
// and the frames come out as with one.
TEST(Command, AFrameTooLargeForEveryWorkerTakesFewerWorkers) {
    const std::uint64_t frameBytes = 7680ull * 4320 * 3 / 2;
    const std::uint64_t memory = static_cast<std::uint64_t>(::sysconf(_SC_PHYS_PAGES)) *
                                 static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    // Two frames and a scratch of up to two frames per worker, and three more.
    if (memory / 2 / frameBytes >= 4 * 256 + 3) GTEST_SKIP() << "256 workers fit in memory";
    std::string stream = "YUV4MPEG2 W7680 H4320 F25:1 C420jpeg\n";
    for (int k = 0; k < 2; ++k) {
        stream += "FRAME\n";
        for (std::uint64_t i = 0; i < frameBytes; ++i)
            stream += static_cast<char>((i * 7 + i / 7680 * 3 + k * 50) & 0xff);
    }
    TempDir dir;
    WriteFile(dir.File("in"), stream);
    const ChildResult one = Harnox({"--threads", "1", dir.File("in"), dir.File("one")});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(WithoutSummary(one.err), "");
    const ChildResult many = Harnox({"--threads", "256", dir.File("in"), dir.File("many")});
    ASSERT_EQ(many.status, 0) << many.err;
    const std::string notice = "harnox: 7680x4320 frames take 48 MiB each; ";
    ASSERT_EQ(many.err.rfind(notice, 0), 0u) << many.err;
    EXPECT_NE(many.err.find(" threads instead of 256 keep the frames in flight within memory\n"),
              std::string::npos) << many.err;
    const std::string notices = WithoutSummary(many.err);
    EXPECT_EQ(std::count(notices.begin(), notices.end(), '\n'), 1) << many.err;
    EXPECT_TRUE(ReadFile(dir.File("many")) == ReadFile(dir.File("one")));
}

TEST(Command, ReadsStandardInputAndWritesStandardOutput) {
    const Clip clip = MakeClip(StreamKind::Ppm, 80, 72, 5, 3);
    ChildResult run = Harnox({"--threads", "3", "-", "-"}, Encode(clip));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(WithoutSummary(run.err), "");  // no progress into a pipe
    EXPECT_TRUE(run.out == Encode(Filter(clip, Settings{})));
}

// A parent may hand over its pipes in non-blocking mode: an empty input or a
// full output then answers "try again", which the command waits out. A few
// megabytes each way meet both many times.
TEST(Command, WaitsOnNonBlockingPipes) {
    const Clip clip = MakeClip(StreamKind::Y4m420, 640, 480, 8, 3);
    ChildOptions options;
    options.stdinData = Encode(clip);
    options.nonBlockingPipes = true;
    ChildResult run =
        RunChild({kCommand, "--strength", "light", "--threads", "2", "-", "-"}, options);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out == Encode(Filter(clip, Settings{})));
}

// A FRAME line's tags stay with their frame, whichever worker filters it.
TEST(Command, KeepsEachFramesTagsWithIt) {
    const Clip clip = MakeClip(StreamKind::Y4m420, 80, 72, 12, 13);
    const Clip filtered = Filter(clip, Settings{});
    auto tagged = [](const Clip& c) {
        std::string bytes = Y4mHeader(c);
        for (std::size_t k = 0; k < c.frames.size(); ++k) {
            std::string frame = EncodeFrame(c, k);
            if (k % 3 == 1) frame.replace(0, 6, "FRAME Ib XN=" + std::to_string(k) + "\n");
            bytes += frame;
        }
        return bytes;
    };
    ChildResult run = Harnox({"--threads", "3", "-", "-"}, tagged(clip));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out == tagged(filtered));
}

// Progress goes to a terminal only: the count of frames written, and the
// total with an ETA when a regular file's size tells it; --quiet silences it.
TEST(Command, ShowsProgressOnATerminalOnly) {
    const Clip clip = MakeClip(StreamKind::Y4m420, 80, 72, 24, 12);
    TempDir dir;
    WriteFile(dir.File("in"), Encode(clip));
    ChildResult run = Harnox({dir.File("in"), dir.File("out")}, "", true);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("harnox: 24/24 frames, "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(" fps, ETA 0:00"), std::string::npos) << run.err;

    run = Harnox({"-", "-"}, Encode(clip), true);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("harnox: 24 frames, "), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("ETA"), std::string::npos) << run.err;  // a pipe has no size
    EXPECT_TRUE(run.out == Encode(Filter(clip, Settings{})));

    run = Harnox({"--quiet", "-y", dir.File("in"), dir.File("out")}, "", true);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");  // neither progress nor the summary
}

// The total is estimated from the first image; a long comment in its header
// makes the estimate low, and then no total is shown rather than a wrong one.
TEST(Command, ProgressDropsATotalTheStreamOutruns) {
    const Clip clip = MakeClip(StreamKind::Ppm, 80, 72, 10, 14);
    std::string stream = Encode(clip);
    ASSERT_EQ(stream.compare(0, 3, "P6\n"), 0);
    stream.insert(3, "#" + std::string(40000, 'c') + "\n");
    TempDir dir;
    WriteFile(dir.File("in.ppm"), stream);
    const ChildResult run = Harnox({dir.File("in.ppm"), dir.File("out.ppm")}, "", true);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("harnox: 10 frames, "), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("10/"), std::string::npos) << run.err;
}

struct CreationCase {
    int width, height;
    std::vector<std::string> arguments;
    std::string message;  // exactly as the module raises it
    std::string hint;     // the line the command adds, if any
};

class CreationErrors : public ::testing::TestWithParam<CreationCase> {};
void PrintTo(const CreationCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height;
    for (const std::string& a : c.arguments) *os << " " << a;
}

// The module's message reaches the user unchanged, alone on its line, and a
// refused window length is followed by what the clip allows; no output file
// is made.
TEST_P(CreationErrors, ReachTheUserWithStatusOne) {
    const CreationCase& c = GetParam();
    TempDir dir;
    WriteFile(dir.File("in"), Encode(MakeClip(StreamKind::Y4m420, c.width, c.height, 1, 1)));
    std::vector<std::string> args = {dir.File("in"), dir.File("out")};
    args.insert(args.end(), c.arguments.begin(), c.arguments.end());
    ChildResult run = Harnox(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.message + "\n" + (c.hint.empty() ? "" : c.hint + "\n"));
    EXPECT_FALSE(Exists(dir.File("out")));
}

const char kSpanMessage[] =
    "Harnox:span must be an odd number  between 5 and 1/8 of smaller frame dimension";

INSTANTIATE_TEST_SUITE_P(
    Command, CreationErrors,
    ::testing::Values(
        CreationCase{30, 72, {}, "Harnox: The frame dimension must be atleast 32 X 32",
                     "harnox: a 30x72 clip allows no span (span 5 needs at least 40 pixels on "
                     "each side)"},
        CreationCase{72, 36, {"span=5"}, kSpanMessage,
                     "harnox: a 72x36 clip allows no span (span 5 needs at least 40 pixels on "
                     "each side)"},
        CreationCase{64, 64, {}, kSpanMessage, "harnox: a 64x64 clip allows span 5 or 7"},
        CreationCase{48, 40, {"span=7"}, kSpanMessage, "harnox: a 48x40 clip allows span 5 only"},
        CreationCase{400, 120, {"span=4"}, kSpanMessage,
                     "harnox: a 400x120 clip allows any odd span from 5 to 15"},
        CreationCase{80, 72, {"tol=0"}, "Harnox:tol value should be between 1 and 10 ", ""},
        CreationCase{
            80,
            72,
            {"uspan=6"},
            "Harnox:uspan must be an odd number  between 5 and 1/8 of smaller frame dimension",
            "harnox: an 80x72 clip allows uspan 5, 7 or 9"},
        CreationCase{80, 72, {"utol=11"}, "Harnox:utol value should be between 1 and 10", ""},
        CreationCase{
            80,
            72,
            {"vspan=11"},
            "Harnox:vspan must be an odd number  between 5 and 1/8 of smaller frame dimension",
            "harnox: an 80x72 clip allows vspan 5, 7 or 9"},
        CreationCase{80, 72, {"vtol=-1"}, "Harnox:vtol value should be between 1 and 10", ""},
        CreationCase{80,
                     72,
                     {"ry=false", "gu=false", "bv=false"},
                     "Harnox:At least one of ry, gu, bv must be true",
                     ""}));

class UsageErrors : public ::testing::TestWithParam<std::vector<std::string>> {};

TEST_P(UsageErrors, GiveStatusTwo) {
    TempDir dir;
    WriteFile(dir.File("in"), Encode(MakeClip(StreamKind::Y4m420, 80, 72, 1, 1)));
    std::vector<std::string> args;
    for (const std::string& word : GetParam())
        args.push_back(word == "IN" ? dir.File("in") : word == "OUT" ? dir.File("out") : word);
    ChildResult run = Harnox(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err.compare(0, 8, "harnox: "), 0) << run.err;
    EXPECT_FALSE(Exists(dir.File("out")));
}

INSTANTIATE_TEST_SUITE_P(Command, UsageErrors,
                         ::testing::Values(std::vector<std::string>{"IN", "OUT", "size=9"},
                                           std::vector<std::string>{"IN", "OUT", "span=1.5"},
                                           std::vector<std::string>{"IN", "OUT", "span=9x"},
                                           std::vector<std::string>{"IN", "OUT",
                                                                    "span=99999999999"},
                                           std::vector<std::string>{"IN", "OUT", "ry=yes"},
                                           std::vector<std::string>{"IN", "OUT", "span"},
                                           std::vector<std::string>{"IN", "OUT", "=5"},
                                           std::vector<std::string>{"IN", "OUT", "tol=3", "tol=4"},
                                           std::vector<std::string>{"IN"},
                                           std::vector<std::string>{"--fast", "IN", "OUT"},
                                           std::vector<std::string>{"--threads", "0", "IN", "OUT"},
                                           std::vector<std::string>{"IN", "OUT", "--threads"}));

struct FaultCase {
    StreamKind kind;
    std::size_t goodFrames;  // complete frames before the fault
    std::string tail;        // the bytes after them
    std::string message;     // a part of the message
};

class StreamFaults : public ::testing::TestWithParam<FaultCase> {};
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << KindName(c.kind) << " after " << c.goodFrames << " frames";
}

// Every complete frame before the fault is filtered and kept, then the fault
// is named with its frame and the status is 1; without one, no file is made.
TEST_P(StreamFaults, KeepTheCompleteFrames) {
    const FaultCase& c = GetParam();
    const Clip clip = MakeClip(c.kind, 80, 72, 3, 5);
    const Clip filtered = Filter(clip, Settings{});
    std::string stream = Prefix(clip, c.goodFrames) + c.tail;
    TempDir dir;
    WriteFile(dir.File("in"), stream);
    ChildResult run = Harnox({"--threads", "2", dir.File("in"), dir.File("out")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("harnox: " + dir.File("in") + ": frame " + std::to_string(c.goodFrames) +
                           " (0-based)" + c.message),
              std::string::npos)
        << run.err;
    if (c.goodFrames == 0) EXPECT_FALSE(Exists(dir.File("out")));
    else EXPECT_TRUE(ReadFile(dir.File("out")) == Prefix(filtered, c.goodFrames));
}

const Clip kFaultClip = MakeClip(StreamKind::Y4m420, 80, 72, 3, 5);
const Clip kFaultPpm = MakeClip(StreamKind::Ppm, 80, 72, 3, 5);

INSTANTIATE_TEST_SUITE_P(
    Command, StreamFaults,
    ::testing::Values(
        FaultCase{StreamKind::Y4m420, 2, EncodeFrame(kFaultClip, 2).substr(0, 5000),
                  ": the stream ends after 4994 of its 8640 bytes"},
        FaultCase{StreamKind::Y4m420, 1, "FRAMEX\n" + EncodeFrame(kFaultClip, 1).substr(6),
                  ": damaged FRAME line \"FRAMEX\""},
        FaultCase{StreamKind::Y4m420, 0, "FRAM", ": the stream ends inside the FRAME line"},
        FaultCase{StreamKind::Ppm, 2, EncodeFrame(MakeClip(StreamKind::Ppm, 82, 72, 1, 1), 0),
                  " is a PPM RGB24 image of 82x72, but the first is a PPM RGB24 image of 80x72"},
        FaultCase{StreamKind::Ppm, 1, EncodeFrame(kFaultPpm, 1).substr(0, 100),
                  ": the stream ends after 87 of its 17280 bytes"}));

TEST(Command, AFullDiskIsAFailure) {
    TempDir dir;
    WriteFile(dir.File("in"), Encode(MakeClip(StreamKind::Y4m420, 80, 72, 2, 1)));
    ChildResult run = Harnox({dir.File("in"), "/dev/full"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("harnox: /dev/full: write failed: No space left on device"),
              std::string::npos)
        << run.err;
}

TEST(Command, RefusesAColorspaceItCannotRead) {
    TempDir dir;
    WriteFile(dir.File("in"),
              "YUV4MPEG2 W80 H72 F25:1 C440\nFRAME\n" + std::string(80 * 72 * 2, 'x'));
    ChildResult run = Harnox({dir.File("in"), dir.File("out")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(
        run.err.find("harnox: " + dir.File("in") + ": Y4M colorspace \"C440\" is not supported"),
        std::string::npos)
        << run.err;
}

// As in a script, argument names and true/false may be written in any case;
// a name the filter lacks is answered with the names it has.
TEST(Command, ArgumentNamesAndSwitchesIgnoreCase) {
    const Clip clip = MakeClip(StreamKind::Y4m420, 80, 72, 2, 17);
    ChildResult run = Harnox({"-", "-", "SPAN=5", "Ry=False", "tol=3"}, Encode(clip));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.out == Encode(Filter(clip, Settings{5, 3, false, true, true, 5, 3, 5, 3})));

    run = Harnox({"-", "-", "size=9"}, Encode(clip));
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "harnox: Harnox has no argument 'size'; its arguments are span, tol, ry, gu, bv, "
              "uspan, utol, vspan, vtol\nTry 'harnox --help'.\n");
}

TEST(Command, NeverWritesOverItsInput) {
    TempDir dir;
    const std::string stream = Encode(MakeClip(StreamKind::Y4m420, 80, 72, 1, 1));
    WriteFile(dir.File("in"), stream);
    ChildResult run = Harnox({dir.File("in"), dir.File("in")});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(ReadFile(dir.File("in")) == stream);
}

}  // namespace
}  // namespace test
}  // namespace harnox
