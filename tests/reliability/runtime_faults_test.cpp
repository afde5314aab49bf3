// Faults raised through the runtime while the real module makes frames in the
// command's threaded pipeline: the host failing NewVideoFrame for frame k, and
// the module's child clip raising in GetFrame at frame k. The error reaches
// the pipeline's result unchanged, frames 0 .. k-1 are written exactly as a
// clean run writes them, nothing after, and every frame is released.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

#include "cli/pipeline/host_frames.h"
#include "cli/pipeline/pipeline.h"
#include "clip_model.h"
#include "host/errors.h"
#include "host/runtime.h"
#include "test_files.h"

namespace harnox {
namespace {

using test::MakeClip;
using test::StreamKind;

constexpr int kFrames = 12;

// Raises text through env. The compiler cannot see that a virtual
// ThrowError never returns, so the throw after it stands for that promise.
[[noreturn]] void Raise(IScriptEnvironment& env, const char* text) {
    env.ThrowError("%s", text);
    throw std::logic_error("ThrowError returned");
}

// Forwards to the real environment, except that every NewVideoFrame fails the
// way the host fails it, with the runtime's own error.
class NoFramesEnvironment : public IScriptEnvironment {
public:
    explicit NoFramesEnvironment(IScriptEnvironment& real) : real_(real) {}
    // Only fixed texts are raised here.
    [[noreturn]] void ThrowError(const char* fmt, ...) override { Raise(real_, fmt); }
    void AddFunction(const char* name, const char* params, ApplyFunc apply,
                     void* user_data) override {
        real_.AddFunction(name, params, apply, user_data);
    }
    PVideoFrame NewVideoFrame(const VideoInfo&, int) override {
        throw host::RuntimeError("NewVideoFrame: out of memory");
    }
    void BitBlt(BYTE* dstp, int dst_pitch, const BYTE* srcp, int src_pitch, int row_size,
                int height) override {
        real_.BitBlt(dstp, dst_pitch, srcp, src_pitch, row_size, height);
    }

private:
    IScriptEnvironment& real_;
};

// Hands the filter an environment whose NewVideoFrame fails, for frame k only.
class FailNewFrameAt : public GenericVideoFilter {
public:
    FailNewFrameAt(PClip filter, int k) : GenericVideoFilter(filter), k_(k) {}
    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override {
        if (n != k_) return child->GetFrame(n, env);
        NoFramesEnvironment failing(*env);
        return child->GetFrame(n, &failing);
    }

private:
    int k_;
};

// A child that raises for frame k, as a damaged source would.
class RaiseAt : public GenericVideoFilter {
public:
    RaiseAt(PClip source, int k) : GenericVideoFilter(source), k_(k) {}
    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override {
        if (n == k_) env->ThrowError("source: frame %d cannot be decoded", n);
        return child->GetFrame(n, env);
    }

private:
    int k_;
};

enum class Fault { None, NewVideoFrame, ChildGetFrame };

struct Outcome {
    cli::PipelineResult result;
    std::string output;
    std::size_t framesInUse = 0;
};

Outcome RunPipeline(const std::string& stream, int threads, Fault fault, int k) {
    test::TempDir dir;
    test::WriteFile(dir.File("in"), stream);
    const int in = ::open(dir.File("in").c_str(), O_RDONLY | O_CLOEXEC);
    const int out = ::open(dir.File("out").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    EXPECT_TRUE(in >= 0 && out >= 0);
    Outcome outcome;
    {
        host::ScriptEnvironment env;
        std::unique_ptr<host::Plugin> plugin = host::Plugin::Load(HARNOX_PLUGIN_PATH, env);
        {
            cli::ByteReader input(in);
            cli::ByteWriter output(out);
            std::unique_ptr<cli::FrameReader> reader = cli::OpenReader(input, cli::ReaderOptions{});
            std::unique_ptr<cli::FrameWriter> writer = cli::MakeWriter(output, reader->Info());
            const VideoInfo vi = cli::VideoInfoFor(reader->Info(), kFrames);
            auto* source = new cli::StreamClip(vi);
            PClip sourceClip(source);
            std::vector<PClip> filters;
            for (int i = 0; i < threads; ++i) {
                PClip child = fault == Fault::ChildGetFrame ? new RaiseAt(sourceClip, k) : sourceClip;
                PClip filter = env.InvokeWithText("Harnox", {AVSValue(child)}, {}).AsClip();
                if (fault == Fault::NewVideoFrame) filter = new FailNewFrameAt(filter, k);
                filters.push_back(filter);
            }
            cli::PipelineWiring wiring{*reader, input, *writer, output, env, *source, vi,
                                       reader->Info().format, filters, nullptr};
            outcome.result = cli::RunPipeline(wiring);
        }
        outcome.framesInUse = env.FramesInUse();
    }
    ::close(in);
    ::close(out);
    outcome.output = test::ReadFile(dir.File("out"));
    return outcome;
}

struct FaultCase {
    Fault fault;
    int k;
    int threads;
    std::string message;
};

void PrintTo(const FaultCase& c, std::ostream* os) {
    *os << (c.fault == Fault::NewVideoFrame ? "NewVideoFrame" : "child GetFrame") << " fails at "
        << c.k << " with " << c.threads << " threads";
}

class RuntimeFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(RuntimeFaults, StopAtFrameKWithTheFramesBeforeItWritten) {
    const FaultCase& c = GetParam();
    const std::string stream = test::Encode(MakeClip(StreamKind::Y4m420, 80, 72, kFrames, 31));
    const Outcome clean = RunPipeline(stream, 1, Fault::None, -1);
    ASSERT_TRUE(clean.result.faults.empty());
    ASSERT_EQ(clean.result.framesWritten, kFrames);

    const Outcome faulty = RunPipeline(stream, c.threads, c.fault, c.k);
    ASSERT_EQ(faulty.result.faults.size(), 1u);
    const cli::PipelineFault& fault = faulty.result.faults[0];
    EXPECT_EQ(fault.kind, cli::PipelineFault::Kind::Filter);
    EXPECT_EQ(fault.frame, c.k);
    EXPECT_EQ(fault.message, c.message);
    EXPECT_EQ(faulty.result.framesWritten, c.k);
    const std::size_t frameBytes = 6 + 80 * 72 * 3 / 2;
    const std::size_t headerBytes = clean.output.size() - kFrames * frameBytes;
    EXPECT_TRUE(faulty.output == clean.output.substr(0, headerBytes + c.k * frameBytes));
    EXPECT_EQ(faulty.framesInUse, 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Pipeline, RuntimeFaults,
    ::testing::Values(FaultCase{Fault::NewVideoFrame, 0, 1, "harnox: NewVideoFrame: out of memory"},
                      FaultCase{Fault::NewVideoFrame, 5, 2, "harnox: NewVideoFrame: out of memory"},
                      FaultCase{Fault::NewVideoFrame, 11, 3, "harnox: NewVideoFrame: out of memory"},
                      FaultCase{Fault::ChildGetFrame, 0, 3, "source: frame 0 cannot be decoded"},
                      FaultCase{Fault::ChildGetFrame, 4, 1, "source: frame 4 cannot be decoded"},
                      FaultCase{Fault::ChildGetFrame, 7, 2, "source: frame 7 cannot be decoded"}));

}  // namespace
}  // namespace harnox
