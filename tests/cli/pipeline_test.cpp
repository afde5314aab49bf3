// The threaded pipeline with stand-in filters: order, faults at any frame,
// failed writes and a blocked input, all ending with every thread joined.
#include "cli/pipeline/pipeline.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cli/command/fault_report.h"
#include "cli/pipeline/host_frames.h"
#include "stream_test_util.h"

namespace harnox {
namespace cli {
namespace {

// A 16x8 4:2:0 frame holds 128 luma bytes plus two 32-byte chroma planes, 192 in all. The header
// has no interlacing tag.
constexpr int kWidth = 16, kHeight = 8;
constexpr std::size_t kFrameBytes = kWidth * kHeight * 3 / 2;
const std::string kHeader = "YUV4MPEG2 W16 H8 F25:1\n";

// Byte i of frame n is n * 31 + i, cut to a char, so frame 1 starts at 31. Each frame's bytes
// differ from its neighbours', which makes a reordered or repeated frame show in the output.
std::string FrameData(int n) {
    std::string data(kFrameBytes, '\0');
    for (std::size_t i = 0; i < kFrameBytes; ++i) data[i] = static_cast<char>(n * 31 + i);
    return data;
}

// This is the same bitwise NOT that InvertingFilter applies, so Stream(n, true) is the output
// expected from Stream(n, false).
std::string Inverted(std::string data) {
    for (char& c : data) c = static_cast<char>(~c);
    return data;
}

// The stream is the header followed by one record per frame, each "FRAME\n" plus its 192 bytes,
// which is 198 bytes a record.
std::string Stream(int frames, bool invert) {
    std::string stream = kHeader;
    for (int n = 0; n < frames; ++n)
        stream += "FRAME\n" + (invert ? Inverted(FrameData(n)) : FrameData(n));
    return stream;
}

// Inverts every sample after a pause that varies by frame, so that frames
// finish out of order; raises at failAt; notices overlapping calls.
class InvertingFilter : public IClip {
public:
    // A failAt of -1 never matches, because frame numbers start at 0.
    InvertingFilter(PClip child, int failAt)
        : child_(child), vi_(child->GetVideoInfo()), failAt_(failAt) {}

    // active_ counts the calls in progress on this instance. A non-zero value before the increment
    // means two threads are inside the same filter at once. The pause of (n * 7919) % 1500
    // microseconds is 1419 for frame 1 and 838 for frame 2, so later frames can finish first. On
    // failAt the counter is lowered before ThrowError, because ThrowError throws and skips the
    // decrement at the end.
    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override {
        if (active_.fetch_add(1) != 0) overlapped_ = true;
        PVideoFrame src = child_->GetFrame(n, env);
        std::this_thread::sleep_for(std::chrono::microseconds((n * 7919) % 1500));
        if (n == failAt_) {
            active_.fetch_sub(1);
            env->ThrowError("stand-in: cannot make frame %d", n);
        }
        PVideoFrame dst = env->NewVideoFrame(vi_);
        // Rows are addressed through each frame's own pitch, and only GetRowSize bytes of each row
        // are inverted. The luma plane's write pointer comes from the plain GetWritePtr().
        for (int plane : {PLANAR_Y, PLANAR_U, PLANAR_V}) {
            const BYTE* in = src->GetReadPtr(plane);
            BYTE* out = plane == PLANAR_Y ? dst->GetWritePtr() : dst->GetWritePtr(plane);
            for (int r = 0; r < src->GetHeight(plane); ++r)
                for (int x = 0; x < src->GetRowSize(plane); ++x)
                    out[r * dst->GetPitch(plane) + x] =
                        static_cast<BYTE>(~in[r * src->GetPitch(plane) + x]);
        }
        active_.fetch_sub(1);
        return dst;
    }
    bool GetParity(int) override { return false; }
    void GetAudio(void*, std::int64_t, std::int64_t, IScriptEnvironment*) override {}
    void SetCacheHints(int, int) override {}
    const VideoInfo& GetVideoInfo() override { return vi_; }

    // The flag is static and shared by every instance, so each test resets it before running. The
    // counter it is set from is per instance, and each thread gets its own filter.
    static std::atomic<bool> overlapped_;

private:
    PClip child_;
    VideoInfo vi_;
    int failAt_;
    std::atomic<int> active_{0};
};

std::atomic<bool> InvertingFilter::overlapped_{false};

struct Outcome {
    PipelineResult result;
    std::size_t framesInUse;
};

// A stream writer whose last few frames stay in its hands, as in an
// encoder's lookahead, until Finish.
class HoldingWriter : public FrameWriter {
public:
    HoldingWriter(std::unique_ptr<FrameWriter> writer, std::int64_t held)
        : writer_(std::move(writer)), held_(held) {}
    void Emit(const WriteSlot& slot) override { writer_->Emit(slot); }
    std::int64_t FramesFinished(std::int64_t emitted) const override {
        return std::max<std::int64_t>(0, emitted - held_);
    }
    void Finish() override { writer_->Finish(); }

private:
    std::unique_ptr<FrameWriter> writer_;
    std::int64_t held_;
};

// One InvertingFilter is built per thread, and all of them read the one StreamClip source. The
// writer is wrapped so that held frames stay back until Finish, and onWritten is handed on to the
// pipeline's progress callback.
Outcome RunWith(int inputFd, int outputFd, int threads, int failAt,
                std::function<void(std::int64_t)> onWritten = {}, std::int64_t held = 0) {
    host::ScriptEnvironment env;
    ByteReader input(inputFd, 333);
    ByteWriter output(outputFd, 1000);
    std::unique_ptr<FrameReader> reader = OpenReader(input, ReaderOptions{});
    std::unique_ptr<FrameWriter> writer =
        std::make_unique<HoldingWriter>(MakeWriter(output, reader->Info()), held);
    const VideoInfo vi = VideoInfoFor(reader->Info(), 1000);
    // The PClip takes ownership of the new clip, and the raw pointer is kept only to pass the
    // source into the wiring.
    auto* source = new StreamClip(vi);
    PClip sourceClip(source);
    std::vector<PClip> filters;
    for (int i = 0; i < threads; ++i) filters.push_back(new InvertingFilter(sourceClip, failAt));
    PipelineWiring wiring{*reader, input, *writer,           output,  env,
                          *source, vi,    PixelFormat::YV12, filters, nullptr};
    wiring.onWritten = std::move(onWritten);
    Outcome outcome{RunPipeline(wiring), 0};
    // Both lists of filter references are dropped before FramesInUse is read. A zero count then
    // shows that no frame outlived the run.
    wiring.filters.clear();
    filters.clear();
    outcome.framesInUse = env.FramesInUse();
    return outcome;
}

// Every thread count must give all 40 frames inverted and in input order, with no filter entered
// twice at once and no frame left in use.
TEST(Pipeline, WritesEveryFrameInInputOrder) {
    for (int threads : {1, 2, 5}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        InvertingFilter::overlapped_ = false;
        test::TempFile in(Stream(40, false)), out;
        Outcome outcome = RunWith(in.Fd(), out.Fd(), threads, -1);
        EXPECT_TRUE(outcome.result.faults.empty());
        EXPECT_EQ(outcome.result.framesWritten, 40);
        EXPECT_TRUE(out.Contents() == Stream(40, true));
        EXPECT_FALSE(InvertingFilter::overlapped_.load());
        EXPECT_EQ(outcome.framesInUse, 0u);
    }
}

// Progress counts only frames out of the writer's hands and in the file:
// never what a writer holds back, nor what the output still buffers.
TEST(Pipeline, CountsOnlyFramesTheOutputHolds) {
    // After each call the reported count must not pass calls - kHeld, must not pass the records
    // wholly in the file, and must not go down. With kHeld 3 and 5 calls, at most 2 may be
    // reported.
    constexpr std::int64_t kHeld = 3;
    const std::size_t frameBytes = std::string("FRAME\n").size() + kFrameBytes;
    test::TempFile in(Stream(40, false)), out;
    std::int64_t calls = 0, last = 0;
    std::vector<std::string> wrong;
    auto onWritten = [&](std::int64_t finished) {
        ++calls;
        struct stat file;
        ASSERT_EQ(::fstat(out.Fd(), &file), 0);
        const auto size = static_cast<std::size_t>(file.st_size);
        const std::size_t inFile = size < kHeader.size() ? 0 : (size - kHeader.size()) / frameBytes;
        const std::int64_t notHeld = std::max<std::int64_t>(0, calls - kHeld);
        if (finished > notHeld || finished > static_cast<std::int64_t>(inFile) || finished < last)
            wrong.push_back(std::to_string(finished) + " after " + std::to_string(calls) +
                            " emitted, " + std::to_string(inFile) + " in the file");
        last = finished;
    };
    Outcome outcome = RunWith(in.Fd(), out.Fd(), 2, -1, onWritten, kHeld);
    EXPECT_TRUE(outcome.result.faults.empty());
    EXPECT_EQ(outcome.result.framesWritten, 40);
    EXPECT_EQ(calls, 40);
    EXPECT_GT(last, 0);
    // wrong.front() is only streamed when the check fails, and then wrong is not empty.
    EXPECT_TRUE(wrong.empty()) << wrong.front();
}

// faultFrame is both the frame the fault names and the number of frames expected in the output.
struct FaultCase {
    int failAt;      // frame the filter fails on, or -1
    int truncateAt;  // frame the input ends inside, or -1
    int faultFrame;
    PipelineFault::Kind kind;
};

class PipelineFaults : public ::testing::TestWithParam<FaultCase> {};
void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << "filter fails at " << c.failAt << ", input ends in " << c.truncateAt;
}

// The lowest fault wins; every frame before it is written, none after.
TEST_P(PipelineFaults, StopAtTheFirstFaultyFrame) {
    const FaultCase& c = GetParam();
    std::string stream = Stream(30, false);
    // The cut keeps the header and truncateAt whole records, plus 20 bytes of the next one. For
    // truncateAt 9 that is the header plus 9 * 198 + 20 bytes, so frame 9 is incomplete.
    if (c.truncateAt >= 0) stream.resize(kHeader.size() + c.truncateAt * (6 + kFrameBytes) + 20);
    test::TempFile in(stream), out;
    Outcome outcome = RunWith(in.Fd(), out.Fd(), 3, c.failAt);
    ASSERT_EQ(outcome.result.faults.size(), 1u);
    EXPECT_EQ(outcome.result.faults[0].frame, c.faultFrame);
    EXPECT_EQ(outcome.result.faults[0].kind, c.kind);
    EXPECT_EQ(outcome.result.framesWritten, c.faultFrame);
    EXPECT_TRUE(out.Contents() == Stream(c.faultFrame, true));
    EXPECT_EQ(outcome.framesInUse, 0u);
}

// When two faults are armed, the lower frame decides. An input cut at 9 beats a filter failure at
// 12, and a filter failure at 5 beats the cut at 9.
INSTANTIATE_TEST_SUITE_P(Faults, PipelineFaults,
                         ::testing::Values(FaultCase{13, -1, 13, PipelineFault::Kind::Filter},
                                           FaultCase{0, -1, 0, PipelineFault::Kind::Filter},
                                           FaultCase{29, -1, 29, PipelineFault::Kind::Filter},
                                           FaultCase{-1, 9, 9, PipelineFault::Kind::Input},
                                           FaultCase{12, 9, 9, PipelineFault::Kind::Input},
                                           FaultCase{5, 9, 5, PipelineFault::Kind::Filter}));

// Every write to /dev/full fails with "No space left on device". With 200 frames, some write is
// certain to fail.
TEST(Pipeline, AFailedWriteEndsItWithAnOutputFault) {
    test::TempFile in(Stream(200, false));
    int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    Outcome outcome = RunWith(in.Fd(), full, 2, -1);
    ::close(full);
    ASSERT_FALSE(outcome.result.faults.empty());
    EXPECT_EQ(outcome.result.faults[0].kind, PipelineFault::Kind::Output);
    EXPECT_EQ(outcome.framesInUse, 0u);
}

// An input pipe that stays open without data must not hold the pipeline once
// the output has failed.
TEST(Pipeline, AFailedWriteWakesAReaderWaitingOnAnIdlePipe) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    // More than the writer buffers, so that a write fails while the pipe idles.
    const std::string start = Stream(10, false);
    ASSERT_EQ(::write(fds[1], start.data(), start.size()), static_cast<ssize_t>(start.size()));
    int full = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    // fds[1] stays open for the whole run, so the reader never sees the end of its input. The call
    // returns only if the output fault wakes the reader.
    Outcome outcome = RunWith(fds[0], full, 2, -1);
    ::close(full);
    ::close(fds[0]);
    ::close(fds[1]);
    ASSERT_FALSE(outcome.result.faults.empty());
    EXPECT_EQ(outcome.result.faults[0].kind, PipelineFault::Kind::Output);
}

// The filter's faults reach the user as the pipeline recorded them (the
// module's own messages unchanged, the runtime's already prefixed); every
// other line gets the command's prefix.
TEST(FaultReport, PrefixesEveryLineButTheModulesOwn) {
    using Kind = PipelineFault::Kind;
    struct ReportCase {
        Kind kind;
        std::int64_t frame;
        const char* message;
        std::int64_t written;
        const char* report;
    };
    // Filter messages come through unchanged, while Input and Output messages get "harnox: " and
    // the stream's name in front. The closing line depends on the written count: 0 gives "no
    // frame", 1 gives "the frame" and more give "the N frames". An output fault ends with the
    // output being incomplete, and no report ends in a newline.
    const ReportCase cases[] = {
        {Kind::Filter, 3, "Harnox: not enough memory for the working buffer", 3,
         "Harnox: not enough memory for the working buffer\nharnox: stopped at frame 3 "
         "(0-based); the 3 frames before it were written to out.y4m"},
        {Kind::Filter, 0, "harnox: NewVideoFrame: out of memory", 0,
         "harnox: NewVideoFrame: out of memory\nharnox: stopped at frame 0 (0-based); no frame "
         "was written to out.y4m"},
        {Kind::Input, 1, "frame 1 (0-based): damaged FRAME line \"FRAMEX\"", 1,
         "harnox: standard input: frame 1 (0-based): damaged FRAME line \"FRAMEX\"\nharnox: "
         "stopped at frame 1 (0-based); the frame before it was written to out.y4m"},
        {Kind::Output, 2, "write failed: No space left on device", 2,
         "harnox: out.y4m: write failed: No space left on device\nharnox: stopped at frame 2 "
         "(0-based); out.y4m is incomplete"},
    };
    for (const ReportCase& c : cases) {
        PipelineResult result;
        result.framesWritten = c.written;
        result.faults.push_back({c.kind, c.frame, c.message});
        // The second and third arguments are the names used for the input and the output in the
        // report.
        EXPECT_EQ(FaultReport(result, "standard input", "out.y4m"), c.report);
    }
}

}  // namespace
}  // namespace cli
}  // namespace harnox
