// An existing regular file named as OUTPUT is replaced only with consent:
// -y gives it, -n withholds it, a user at a terminal is asked, and anywhere
// else the run is refused before anything is read. Pipes and devices are
// written as always, without a question.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "clip_model.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

const Clip kClip = MakeClip(StreamKind::Y4m420, 80, 72, 3, 17);
const char kPrevious[] = "what the user had here\n";
const char kPrompt[] = "? [y/N] ";

std::string Frames() {
    std::string bytes = Y4mHeader(kClip);
    for (std::size_t k = 0; k < kClip.frames.size(); ++k) bytes += EncodeFrame(kClip, k);
    return bytes;
}

// The command itself, or under a pseudo-terminal that answers its question.
ChildResult Harnox(std::vector<std::string> args, const char* answer = nullptr) {
    args.insert(args.begin(), HARNOX_COMMAND);
    if (answer)
        args.insert(args.begin(), {"/usr/bin/python3", HARNOX_ANSWER_PROMPT, kPrompt, answer});
    return RunChild(args);
}

// What the same frames become in a new file.
std::string Filtered(const TempDir& dir) {
    const ChildResult run = Harnox({"-q", dir.File("in"), dir.File("fresh.y4m")});
    EXPECT_EQ(run.status, 0) << run.err;
    return ReadFile(dir.File("fresh.y4m"));
}

enum class Target { File, Fifo, Null };

struct ConsentCase {
    const char* name;
    Target target;
    std::vector<std::string> options;
    const char* answer;  // on a terminal that types it when asked; null: no terminal
    bool asked;
    bool written;
};
void PrintTo(const ConsentCase& c, std::ostream* os) { *os << c.name; }

class Consent : public ::testing::TestWithParam<ConsentCase> {};

TEST_P(Consent, DecidesWhetherTheOutputIsWritten) {
    const ConsentCase& c = GetParam();
    TempDir dir;
    WriteFile(dir.File("in"), Frames());
    std::string output = dir.File("out.y4m");
    if (c.target == Target::File) WriteFile(output, kPrevious);
    if (c.target == Target::Fifo) {
        output = dir.File("pipe");
        ASSERT_EQ(::mkfifo(output.c_str(), 0600), 0);
    }
    if (c.target == Target::Null) output = "/dev/null";
    std::string fromFifo;
    std::thread fifoReader;
    if (c.target == Target::Fifo) fifoReader = std::thread([&] { fromFifo = ReadFile(output); });

    std::vector<std::string> args = c.options;
    args.insert(args.end(), {dir.File("in"), output});
    const ChildResult run = Harnox(args, c.answer);
    if (fifoReader.joinable()) fifoReader.join();
    // On a terminal everything the command wrote comes back on one stream.
    const std::string said = run.out + run.err;

    EXPECT_EQ(said.find("overwrite " + output + kPrompt) != std::string::npos, c.asked) << said;
    if (!c.written) {
        EXPECT_EQ(run.status, 1) << said;
        EXPECT_NE(said.find("harnox: " + output + " exists; give -y to replace it"),
                  std::string::npos)
            << said;
        EXPECT_EQ(ReadFile(output), kPrevious);
        return;
    }
    EXPECT_EQ(run.status, 0) << said;
    if (c.target == Target::File) {
        EXPECT_TRUE(ReadFile(output) == Filtered(dir));
    } else if (c.target == Target::Fifo) {
        EXPECT_TRUE(fromFifo == Filtered(dir));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Output, Consent,
    ::testing::Values(
        ConsentCase{"FileNotOnATerminal", Target::File, {}, nullptr, false, false},
        ConsentCase{"FileWithY", Target::File, {"-y"}, nullptr, false, true},
        ConsentCase{"FileWithOverwrite", Target::File, {"--overwrite"}, "n", false, true},
        ConsentCase{"FileWithN", Target::File, {"-n"}, "y", false, false},
        ConsentCase{"FileWithNoOverwrite", Target::File, {"--no-overwrite"}, nullptr, false, false},
        ConsentCase{"FileAnsweredY", Target::File, {}, "y", true, true},
        ConsentCase{"FileAnsweredYes", Target::File, {}, "yes", true, true},
        ConsentCase{"FileAnsweredN", Target::File, {}, "n", true, false},
        ConsentCase{"FileAnsweredNothing", Target::File, {}, "", true, false},
        ConsentCase{"FifoOnATerminal", Target::Fifo, {}, "n", false, true},
        ConsentCase{"FifoNotOnATerminal", Target::Fifo, {}, nullptr, false, true},
        ConsentCase{"DeviceOnATerminal", Target::Null, {}, "n", false, true},
        ConsentCase{"DeviceNotOnATerminal", Target::Null, {}, nullptr, false, true}),
    [](const ::testing::TestParamInfo<ConsentCase>& info) { return std::string(info.param.name); });

// A link to a file stands for the file: its target is what is refused.
TEST(Consent, ALinkToAFileIsAnExistingFile) {
    TempDir dir;
    WriteFile(dir.File("in"), Frames());
    WriteFile(dir.File("target"), kPrevious);
    ASSERT_EQ(::symlink(dir.File("target").c_str(), dir.File("link").c_str()), 0);
    const ChildResult run = Harnox({dir.File("in"), dir.File("link")});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "harnox: " + dir.File("link") + " exists; give -y to replace it\n");
    EXPECT_EQ(ReadFile(dir.File("target")), kPrevious);
}

// The refusal comes before the module is loaded or the input opened: an
// input FIFO that no one writes would hold the command at its open.
TEST(Consent, RefusesBeforeTheInputOrTheModule) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.File("in").c_str(), 0600), 0);
    WriteFile(dir.File("out.y4m"), kPrevious);
    const ChildResult run =
        Harnox({"--plugin", dir.File("no-module.so"), dir.File("in"), dir.File("out.y4m")});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(run.err, "harnox: " + dir.File("out.y4m") + " exists; give -y to replace it\n");
}

// Standard input carries the video, so even on a terminal the answer could
// not be told from the frames: refused without a question.
TEST(Consent, NoQuestionWhenTheInputIsStandardInput) {
    TempDir dir;
    WriteFile(dir.File("out.y4m"), kPrevious);
    const ChildResult run = Harnox({"-", dir.File("out.y4m")}, "y");
    EXPECT_EQ(run.status, 1) << run.out;
    EXPECT_EQ(run.out, "harnox: " + dir.File("out.y4m") + " exists; give -y to replace it\r\n");
    EXPECT_EQ(ReadFile(dir.File("out.y4m")), kPrevious);
}

}  // namespace
}  // namespace test
}  // namespace harnox
