// Failing resources around the built command: outputs that refuse bytes,
// inputs that fail or stop part way, faults at frame k with several threads
// while the input pipe stays open, and allocations that the address-space
// cap makes fail, and interrupts. None of them may end with status 0, and none may hang.
// Each waits for what the command did (bytes taken from its input, bytes in
// its output, a signal taken), never for a stretch of time; the deadline only
// ends a run that hangs.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

#include "child_process.h"
#include "clip_model.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Far beyond any run here, also under load: a hang guard, not a bound on speed.
constexpr milliseconds kDeadline{120000};

ChildResult Harnox(std::vector<std::string> args, ChildOptions options = {}) {
    args.insert(args.begin(), HARNOX_COMMAND);
    options.deadline = kDeadline;
    return RunChild(args, options);
}

const Clip kClip = MakeClip(StreamKind::Y4m420, 80, 72, 8, 41);

std::string Frames(std::size_t count, const Clip& clip = kClip) {
    std::string bytes = Y4mHeader(clip);
    for (std::size_t k = 0; k < count; ++k) bytes += EncodeFrame(clip, k);
    return bytes;
}

// What a clean run writes for the first count frames.
std::string CleanOutput(const TempDir& dir, std::size_t count, const Clip& clip = kClip) {
    WriteFile(dir.File("prefix"), Frames(count, clip));
    const ChildResult clean = Harnox({dir.File("prefix"), dir.File("clean")});
    EXPECT_EQ(clean.status, 0) << clean.err;
    return ReadFile(dir.File("clean"));
}

// Runs script under sh with $1 the command, $2 IN and $3 OUT of dir: the
// shell's redirections set up the descriptors.
ChildResult Shell(const std::string& script, const TempDir& dir, ChildOptions options = {}) {
    options.deadline = kDeadline;
    return RunChild(
        {"/bin/sh", "-c", script, "sh", HARNOX_COMMAND, dir.File("in"), dir.File("out")}, options);
}

struct SameFileCase {
    std::string name;
    std::string script;
    std::string output;  // as the message names it; IN for the input's path
};

void PrintTo(const SameFileCase& c, std::ostream* os) { *os << c.name; }

class OutputOntoInput : public ::testing::TestWithParam<SameFileCase> {};

// However the output reaches the input file, nothing is written and the
// input stays as it was.
TEST_P(OutputOntoInput, IsRefusedBeforeAnythingIsWritten) {
    const SameFileCase& c = GetParam();
    TempDir dir;
    const std::string stream = Frames(3);
    WriteFile(dir.File("in"), stream);
    ASSERT_EQ(::link(dir.File("in").c_str(), dir.File("out").c_str()), 0);
    const ChildResult run = Shell(c.script, dir);
    ASSERT_FALSE(run.killed);
    EXPECT_EQ(run.status, 1);
    const std::string output = c.output == "IN"    ? dir.File("in")
                               : c.output == "OUT" ? dir.File("out")
                                                   : c.output;
    EXPECT_EQ(run.err,
              "harnox: " + output + ": is the input file; writing it would destroy the input\n");
    EXPECT_TRUE(ReadFile(dir.File("in")) == stream);
}

INSTANTIATE_TEST_SUITE_P(
    Command, OutputOntoInput,
    ::testing::Values(SameFileCase{"OutputPath", "\"$1\" \"$2\" \"$2\"", "IN"},
                      SameFileCase{"HardLink", "\"$1\" \"$2\" \"$3\"", "OUT"},
                      SameFileCase{"AppendedStandardOutput", "\"$1\" \"$2\" - >> \"$2\"",
                                   "standard output"},
                      SameFileCase{"StandardOutputOpenForUpdate", "\"$1\" \"$2\" - 1<> \"$2\"",
                                   "standard output"},
                      SameFileCase{"StandardInputAsOutput", "\"$1\" - \"$2\" < \"$2\"", "IN"}),
    [](const ::testing::TestParamInfo<SameFileCase>& info) { return info.param.name; });

TEST(CommandFaults, VideoIsNotWrittenToATerminal) {
    TempDir dir;
    WriteFile(dir.File("in"), Frames(2));
    ChildOptions options;
    options.stderrOnTerminal = true;
    // Standard output on the same terminal as standard error.
    const ChildResult run = Shell("\"$1\" \"$2\" - 1>&2", dir, options);
    ASSERT_FALSE(run.killed);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "harnox: standard output: is a terminal; harnox writes video only to a file or a "
              "pipe\r\n");
}

// With descriptors 0-2 closed by the parent, the files take higher ones: a
// message meant for standard error never lands in the video.
TEST(CommandFaults, ClosedStandardDescriptorsKeepMessagesOutOfTheOutput) {
    for (const char* script : {"\"$1\" - \"$3\" < \"$2\" 2>&-", "\"$1\" \"$2\" \"$3\" <&- 2>&-",
                               "\"$1\" \"$2\" \"$3\" <&- >&- 2>&-"}) {
        SCOPED_TRACE(script);
        TempDir dir;
        const std::string expected = CleanOutput(dir, 2);
        WriteFile(dir.File("in"), Frames(2) + "FRAME?\n");
        const ChildResult run = Shell(script, dir);
        ASSERT_FALSE(run.killed);
        EXPECT_EQ(run.status, 1);
        EXPECT_TRUE(ReadFile(dir.File("out")) == expected);
    }
}

TEST(CommandFaults, AClosedOutputPipeIsNeverASuccess) {
    // Far more than a pipe holds, so that writes meet the closed pipe.
    const std::string stream = Encode(MakeClip(StreamKind::Y4m420, 320, 240, 40, 42));
    for (const char* threads : {"1", "3"}) {
        ChildOptions options;
        options.stdinData = stream;
        options.output = OutputTo::ClosedPipe;
        const ChildResult run = Harnox({"--threads", threads, "-", "-"}, options);
        ASSERT_FALSE(run.killed);
        // Ended by SIGPIPE like other filters, or reporting the failed write.
        if (run.status != 128 + SIGPIPE) {
            EXPECT_EQ(run.status, 1) << run.err;
            EXPECT_NE(run.err.find("harnox: standard output: write failed: Broken pipe"),
                      std::string::npos)
                << run.err;
        }
    }
}

TEST(CommandFaults, AFullDiskWithThreeThreadsIsAFailure) {
    TempDir dir;
    WriteFile(dir.File("in"), Encode(MakeClip(StreamKind::Y4m422, 320, 240, 30, 43)));
    const ChildResult run = Harnox({"--threads", "3", dir.File("in"), "/dev/full"});
    ASSERT_FALSE(run.killed);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("harnox: /dev/full: write failed: No space left on device"),
              std::string::npos)
        << run.err;
    // Nothing reached the disk, so the first frame is the one it stopped at.
    EXPECT_NE(run.err.find("stopped at frame 0 (0-based); /dev/full is incomplete"),
              std::string::npos)
        << run.err;
}

// The disk fills up in the middle of frame k: the message names frame k, and
// the file holds the frames before it as a clean run writes them.
TEST(CommandFaults, AnOutputThatFillsUpNamesTheFrameItStoppedIn) {
    TempDir dir;
    const Clip clip = MakeClip(StreamKind::Y4m420, 80, 72, 30, 44);
    WriteFile(dir.File("in"), Encode(clip));
    ASSERT_EQ(Harnox({dir.File("in"), dir.File("clean")}).status, 0);
    const std::string clean = ReadFile(dir.File("clean"));
    const std::size_t header = Y4mHeader(clip).size();
    ASSERT_EQ((clean.size() - header) % 30, 0u);
    const std::size_t frameBytes = (clean.size() - header) / 30;
    const std::size_t whole = header + 17 * frameBytes;  // the frames before frame 17
    for (const char* threads : {"1", "3"}) {
        SCOPED_TRACE(threads);
        ChildOptions options;
        options.fileSizeBytes = whole + frameBytes / 2;
        const ChildResult run =
            Harnox({"-y", "--threads", threads, dir.File("in"), dir.File("out")}, options);
        ASSERT_FALSE(run.killed);
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(run.err.find("write failed: File too large"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("stopped at frame 17 (0-based)"), std::string::npos) << run.err;
        const std::string out = ReadFile(dir.File("out"));
        ASSERT_GE(out.size(), whole);
        EXPECT_EQ(out.substr(0, whole), clean.substr(0, whole));
    }
}

TEST(CommandFaults, AnInputThatCannotBeReadIsAFailure) {
    TempDir dir;
    ::mkdir(dir.File("folder").c_str(), 0700);
    const ChildResult run = Harnox({dir.File("folder"), dir.File("out")});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "harnox: " + dir.File("folder") + ": read failed: Is a directory\n");
    EXPECT_FALSE(Exists(dir.File("out")));
}

// Polls until done() holds; false at the deadline.
template <typename Condition>
bool WaitUntil(Condition done) {
    const Clock::time_point until = Clock::now() + kDeadline;
    while (!done()) {
        if (Clock::now() > until) return false;
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

// Writes into a FIFO that the command reads as its INPUT; the open waits for
// the command to open its end.
class FifoWriter {
public:
    explicit FifoWriter(const std::string& path) {
        const Clock::time_point until = Clock::now() + kDeadline;
        while ((fd_ = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 &&
               errno == ENXIO && Clock::now() < until) {
            std::this_thread::sleep_for(milliseconds(5));
        }
        if (fd_ >= 0) ::fcntl(fd_, F_SETFL, 0);
    }
    ~FifoWriter() { Close(); }
    bool Open() const { return fd_ >= 0; }
    // False once the reader is gone, or when it never came.
    bool Write(const std::string& data) {
        if (fd_ < 0) return false;
        for (std::size_t at = 0; at < data.size();) {
            ssize_t put = ::write(fd_, data.data() + at, data.size() - at);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return false;
            at += static_cast<std::size_t>(put);
        }
        return true;
    }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    // Waits until the reader has taken every byte written; false at the
    // deadline.
    bool Drained() const {
        return WaitUntil([this] {
            int pending = 0;
            return fd_ < 0 || (::ioctl(fd_, FIONREAD, &pending) == 0 && pending == 0);
        }) && fd_ >= 0;
    }

private:
    int fd_ = -1;
};

// Runs the command on a FIFO in the background.
std::thread RunOnFifo(const TempDir& dir, const char* threads, ChildResult& finished) {
    ::mkfifo(dir.File("fifo").c_str(), 0600);
    return std::thread([&dir, threads, &finished] {
        finished = Harnox({"--threads", threads, dir.File("fifo"), dir.File("out")});
    });
}

struct ThreadCase {
    const char* threads;
    std::size_t k;  // the faulty frame
};

class FaultAtFrameK : public ::testing::TestWithParam<ThreadCase> {};
void PrintTo(const ThreadCase& c, std::ostream* os) {
    *os << "--threads " << c.threads << ", fault at " << c.k;
}

// A damaged FRAME line at k while the pipe stays open: the command stops
// without waiting for more input or the pipe's end (the pipe stays open until
// the command has ended), with 0 .. k-1 written.
TEST_P(FaultAtFrameK, ADamagedFrameLineEndsTheCommandWhileThePipeStaysOpen) {
    const ThreadCase& c = GetParam();
    TempDir dir;
    const std::string expected = CleanOutput(dir, c.k);
    ChildResult finished;
    std::thread command = RunOnFifo(dir, c.threads, finished);
    FifoWriter fifo(dir.File("fifo"));
    fifo.Write(Frames(c.k) + "FRAME?\n");
    command.join();
    ASSERT_TRUE(fifo.Open());
    fifo.Close();
    ASSERT_FALSE(finished.killed) << "no exit while the input pipe stayed open";
    EXPECT_EQ(finished.status, 1);
    EXPECT_NE(finished.err.find(dir.File("fifo") + ": frame " + std::to_string(c.k) +
                                " (0-based): damaged FRAME line \"FRAME?\""),
              std::string::npos)
        << finished.err;
    // No whole frame: no output at all.
    if (c.k == 0) EXPECT_FALSE(Exists(dir.File("out")));
    else EXPECT_TRUE(ReadFile(dir.File("out")) == expected);
}

// The writer goes away inside frame k.
TEST_P(FaultAtFrameK, AnInputPipeClosedInsideAFrameKeepsTheFramesBeforeIt) {
    const ThreadCase& c = GetParam();
    TempDir dir;
    const std::string expected = CleanOutput(dir, c.k);
    ChildResult finished;
    std::thread command = RunOnFifo(dir, c.threads, finished);
    bool opened = false, framesTaken = false;
    {
        FifoWriter fifo(dir.File("fifo"));
        opened = fifo.Open();
        fifo.Write(Frames(c.k));
        framesTaken = fifo.Drained();  // the frames go before the cut
        fifo.Write(EncodeFrame(kClip, c.k).substr(0, 3000));
    }
    command.join();
    ASSERT_TRUE(opened);
    EXPECT_TRUE(framesTaken);
    ASSERT_FALSE(finished.killed);
    EXPECT_EQ(finished.status, 1);
    EXPECT_NE(finished.err.find("frame " + std::to_string(c.k) +
                                " (0-based): the stream ends after 2994 of its 8640 bytes"),
              std::string::npos)
        << finished.err;
    // No whole frame: no output at all.
    if (c.k == 0) EXPECT_FALSE(Exists(dir.File("out")));
    else EXPECT_TRUE(ReadFile(dir.File("out")) == expected);
}

INSTANTIATE_TEST_SUITE_P(Threads, FaultAtFrameK,
                         ::testing::Values(ThreadCase{"2", 0}, ThreadCase{"2", 5},
                                           ThreadCase{"3", 1}, ThreadCase{"3", 6}));

// The command in the background, for tests that signal it: standard input
// from /dev/null, standard output to outFd, standard error to a file.
class Background {
public:
    Background(const std::vector<std::string>& args, int outFd, const std::string& errPath) {
        std::vector<char*> argv;
        std::string command = HARNOX_COMMAND;
        argv.push_back(&command[0]);
        std::vector<std::string> copies = args;
        for (std::string& arg : copies) argv.push_back(&arg[0]);
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Background() {
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    bool Started() const { return pid_ > 0; }
    void Signal(int signal) const { ::kill(pid_, signal); }
    // Waits until the process has taken signal (a handler runs or has run),
    // so that one sent next is a signal of its own and not merged with it;
    // false at the deadline.
    bool Took(int signal) const {
        const unsigned long long bit = 1ull << (signal - 1);
        return WaitUntil([&] {
            // Pending for the whole process (ShdPnd) or for its first thread.
            std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
            unsigned long long pending = 0;
            for (std::string line; std::getline(status, line);) {
                if (line.rfind("ShdPnd:", 0) == 0 || line.rfind("SigPnd:", 0) == 0)
                    pending |= std::stoull(line.substr(7), nullptr, 16);
            }
            return (pending & bit) == 0;
        });
    }
    // The exit status once it ends within wait; -1 while it still runs.
    int Status(milliseconds wait) {
        const Clock::time_point until = Clock::now() + wait;
        int status = 0;
        for (;;) {
            pid_t done = ::waitpid(pid_, &status, WNOHANG);
            if (done == pid_) break;
            if (Clock::now() > until) return -1;
            std::this_thread::sleep_for(milliseconds(5));
        }
        exited_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 256 + WTERMSIG(status);
    }
    // Threads of the running process.
    int Threads() const {
        DIR* tasks = ::opendir(("/proc/" + std::to_string(pid_) + "/task").c_str());
        if (!tasks) return 0;
        int count = 0;
        while (const dirent* entry = ::readdir(tasks)) count += entry->d_name[0] != '.';
        ::closedir(tasks);
        return count;
    }

private:
    pid_t pid_ = -1;
    bool exited_ = false;
};

// A file cut short while the command reads it: the frames are larger than
// what the output's buffer and pipe hold together, so the command waits on
// the test, which truncates the input inside frame kCut once output has
// begun, under frames that the workers may be reading by position right
// then. The run ends with the stream fault: frames wholly before the cut all
// come out, the one named is the first that the command reached after the
// cut (kCut, or the next if it had finished kCut before), and the output is
// exactly the frames before it.
struct ShrinkCase {
    StreamKind kind;
    int width, height;  // the 4:2:2 and RGB frames each more than the output buffers
    std::size_t sampleBytes;
};

class ShrinkingFile : public ::testing::TestWithParam<ShrinkCase> {};

TEST_P(ShrinkingFile, EndsWithTheStreamFault) {
    constexpr std::size_t kCut = 3, kInside = 5000;
    const ShrinkCase& c = GetParam();
    const Clip clip = MakeClip(c.kind, c.width, c.height, 16, 43);
    const Clip filtered = Filter(clip, Settings{});
    const std::string stream = Encode(clip);
    const std::size_t frameBytes = c.sampleBytes;
    const bool y4m = c.kind == StreamKind::Y4m420 || c.kind == StreamKind::Y4m422;
    const std::size_t header = y4m ? Y4mHeader(clip).size() : 0;
    // A frame's own header: the FRAME line or the image header.
    const std::size_t frameHeader = EncodeFrame(clip, 0).size() - frameBytes;
    for (const char* threads : {"1", "2"}) {
        SCOPED_TRACE(std::string(KindName(c.kind)) + " --threads " + threads);
        TempDir dir;
        WriteFile(dir.File("in"), stream);
        int fds[2];
        ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        // Light: the module's defaults, which Settings{} gives the reference.
        Background command({"--strength", "light", "--threads", threads, dir.File("in"), "-"},
                           fds[1], dir.File("err"));
        ::close(fds[1]);
        ASSERT_TRUE(command.Started());
        std::string out(1, '\0');
        ASSERT_EQ(::read(fds[0], &out[0], 1), 1);  // the run is under way
        ASSERT_EQ(::truncate(dir.File("in").c_str(),
                             static_cast<off_t>(header + kCut * (frameHeader + frameBytes) +
                                                kInside)),
                  0);
        char buffer[65536];
        for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) != 0;) {
            if (got < 0 && errno == EINTR) continue;
            ASSERT_GT(got, 0);
            out.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(fds[0]);
        const int status = command.Status(kDeadline);
        ASSERT_NE(status, -1) << "still running";
        EXPECT_EQ(status, 1);
        const std::string err = ReadFile(dir.File("err"));
        const std::string marker = "harnox: " + dir.File("in") + ": frame ";
        ASSERT_EQ(err.rfind(marker, 0), 0u) << err;
        const std::size_t k = std::stoul(err.substr(marker.size()));
        ASSERT_TRUE(k == kCut || k == kCut + 1) << err;
        const std::size_t left = k == kCut ? kInside - frameHeader : 0;
        EXPECT_EQ(err.rfind(marker + std::to_string(k) + " (0-based): the stream ends after " +
                                std::to_string(left) + " of its " + std::to_string(frameBytes) +
                                " bytes\n",
                            0),
                  0u)
            << err;
        std::string expected = y4m ? Y4mHeader(filtered) : "";
        for (std::size_t f = 0; f < k; ++f) expected += EncodeFrame(filtered, f);
        EXPECT_TRUE(out == expected) << out.size() << " bytes against " << expected.size();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ShrinkingFile,
    ::testing::Values(ShrinkCase{StreamKind::Y4m420, 640, 480, 640 * 480 * 3 / 2},
                      ShrinkCase{StreamKind::Y4m422, 1024, 576, 1024 * 576 * 2},
                      ShrinkCase{StreamKind::Ppm, 640, 576, 640 * 576 * 3},
                      ShrinkCase{StreamKind::PamRgba, 640, 480, 640 * 480 * 4}),
    [](const ::testing::TestParamInfo<ShrinkCase>& info) {
        return std::string(KindName(info.param.kind));
    });

// A frame's sample bytes in the stream, for the kinds used here.
std::size_t SampleBytes(const Clip& clip) {
    const std::size_t pixels =
        static_cast<std::size_t>(clip.width) * static_cast<std::size_t>(clip.height);
    switch (clip.kind) {
        case StreamKind::Y4m420: return pixels * 3 / 2;
        case StreamKind::Ppm: return pixels * 3;
        default: return pixels * 4;
    }
}

// The command on a file while the test changes it: frames larger than the
// output's buffers with one thread, so that once frame 0 has begun to come
// out the command waits on the test with most of the file still unread.
class ChangingFile {
public:
    ChangingFile(const TempDir& dir, const Clip& clip, std::size_t frames) : clip_(clip) {
        for (std::size_t k = 0; k < frames; ++k) stream_ += EncodeFrame(clip, k);
        if (IsY4m()) stream_.insert(0, Y4mHeader(clip));
        WriteFile(dir.File("in"), stream_);
        ::pipe2(fds_, O_CLOEXEC);
        // Light: the module's defaults, which FilteredFrames gives the reference.
        command_ = std::make_unique<Background>(
            std::vector<std::string>{"--strength", "light", "--threads", "1", dir.File("in"), "-"},
            fds_[1], dir.File("err"));
        ::close(fds_[1]);
    }
    ~ChangingFile() { ::close(fds_[0]); }
    bool IsY4m() const {
        return clip_.kind == StreamKind::Y4m420 || clip_.kind == StreamKind::Y4m422;
    }
    // The stream's header and frame 0's own header.
    std::size_t Lead() const {
        return (IsY4m() ? Y4mHeader(clip_).size() : 0) + EncodeFrame(clip_, 0).size() -
               SampleBytes(clip_);
    }
    // Reads bytes of the output; fewer only where it ends.
    std::string Read(std::size_t bytes) {
        std::string out;
        char buffer[65536];
        while (out.size() < bytes) {
            const ssize_t got =
                ::read(fds_[0], buffer, std::min(sizeof buffer, bytes - out.size()));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            out.append(buffer, static_cast<std::size_t>(got));
        }
        return out;
    }
    // The output in full, once frame 0 has begun to come out; then the status.
    std::string Rest() { return Read(SIZE_MAX); }
    int Status() { return command_->Status(kDeadline); }
    // What a clean run writes for frames 0 .. count-1 of the clip.
    std::string FilteredFrames(std::size_t count) const {
        const Clip filtered = Filter(clip_, Settings{});
        std::string bytes = IsY4m() ? Y4mHeader(filtered) : "";
        for (std::size_t k = 0; k < count; ++k) bytes += EncodeFrame(filtered, k);
        return bytes;
    }

private:
    Clip clip_;
    std::string stream_;
    int fds_[2] = {-1, -1};
    std::unique_ptr<Background> command_;
};

struct CutCase {
    StreamKind kind;
    int width, height;
    const char* cut;
};

void PrintTo(const CutCase& c, std::ostream* os) { *os << KindName(c.kind) << " " << c.cut; }

class FileCutBehindTheReader : public ::testing::TestWithParam<CutCase> {};

// Frame 0 is coming out, so the command has read past it: a cut at its end
// or below takes the frames it has not read yet, and nothing after the cut is
// a clean end. The frame named is the one it stopped at, and the output holds
// exactly the frames before it.
TEST_P(FileCutBehindTheReader, IsTheStreamFaultOfTheFrameItStoppedAt) {
    const CutCase& c = GetParam();
    constexpr std::size_t kFrames = 20;
    const Clip clip = MakeClip(c.kind, c.width, c.height, kFrames, 47);
    TempDir dir;
    ChangingFile run(dir, clip, kFrames);
    std::string out = run.Read(run.Lead() + 1);
    ASSERT_EQ(out.size(), run.Lead() + 1);
    const std::string cut = c.cut;
    const std::size_t frameEnd = run.Lead() + SampleBytes(clip);
    const off_t size = cut == "to nothing"        ? 0
                       : cut == "to its header" ? run.Lead() - EncodeFrame(clip, 0).size() +
                                                      SampleBytes(clip)
                                                : frameEnd;
    ASSERT_EQ(::truncate(dir.File("in").c_str(), size), 0);
    out += run.Rest();
    EXPECT_EQ(run.Status(), 1);
    const std::string err = ReadFile(dir.File("err"));
    const std::string marker = "harnox: " + dir.File("in") + ": frame ";
    ASSERT_EQ(err.rfind(marker, 0), 0u) << err;
    const std::size_t k = std::stoul(err.substr(marker.size()));
    ASSERT_GE(k, 1u) << err;
    const std::string frame = "frame " + std::to_string(k) + " (0-based)";
    const std::string kept =
        k == 1 ? "the frame before it was" : "the " + std::to_string(k) + " frames before it were";
    EXPECT_EQ(err, "harnox: " + dir.File("in") + ": " + frame + ": the stream ends after 0 of its " +
                       std::to_string(SampleBytes(clip)) + " bytes\nharnox: stopped at " + frame +
                       "; " + kept + " written to standard output\n");
    EXPECT_TRUE(out == run.FilteredFrames(k)) << out.size() << " bytes";
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, FileCutBehindTheReader,
    ::testing::Values(CutCase{StreamKind::Y4m420, 640, 480, "to nothing"},
                      CutCase{StreamKind::Y4m420, 640, 480, "to its header"},
                      CutCase{StreamKind::Y4m420, 640, 480, "after frame 0"},
                      CutCase{StreamKind::Ppm, 640, 576, "to nothing"},
                      CutCase{StreamKind::PamRgba, 640, 480, "after frame 0"}));

// A file still being written: frames appended while the command is under way
// come out after the ones it held at the start, the estimate of its frames
// from its size at the start notwithstanding.
TEST(CommandFaults, AFileThatGrowsIsReadAsFarAsItGoes) {
    constexpr std::size_t kFrames = 20, kAppended = 4;
    for (StreamKind kind : {StreamKind::Y4m420, StreamKind::Ppm}) {
        SCOPED_TRACE(KindName(kind));
        const Clip clip = MakeClip(kind, 640, 480, kFrames + kAppended, 53);
        TempDir dir;
        ChangingFile run(dir, clip, kFrames);
        std::string out = run.Read(run.Lead() + 1);
        ASSERT_EQ(out.size(), run.Lead() + 1);
        std::string more;
        for (std::size_t k = kFrames; k < kFrames + kAppended; ++k) more += EncodeFrame(clip, k);
        std::ofstream(dir.File("in"), std::ios::binary | std::ios::app) << more;
        out += run.Rest();
        EXPECT_EQ(run.Status(), 0) << ReadFile(dir.File("err"));
        EXPECT_TRUE(out == run.FilteredFrames(kFrames + kAppended)) << out.size() << " bytes";
    }
}

// The size of the file at path, or 0 while there is none.
std::uint64_t FileSize(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? static_cast<std::uint64_t>(info.st_size) : 0;
}

// The temporary file a run writes for the output name in dir, until it puts
// it in place; empty when there is none.
std::string TemporaryFor(const TempDir& dir, const std::string& name) {
    std::string found;
    DIR* folder = ::opendir(dir.File("").c_str());
    if (!folder) return found;
    const std::string prefix = "." + name + ".harnox-";
    while (const dirent* entry = ::readdir(folder)) {
        if (std::string(entry->d_name).rfind(prefix, 0) == 0) found = dir.File(entry->d_name);
    }
    ::closedir(folder);
    return found;
}

class Interrupts : public ::testing::TestWithParam<int> {};

// Frames 0-3 whole and part of frame 4 through a pipe that stays open: the
// signal ends the reading, and the four frames come out whole, the output
// ending on a frame boundary.
TEST_P(Interrupts, WriteEveryWholeFrameAndEndWith128PlusTheSignal) {
    const int signal = GetParam();
    // Each frame is more than the output's buffer holds, so a frame finished
    // is a frame in the file: the signal comes once all four are there.
    const Clip clip = MakeClip(StreamKind::Y4m420, 1024, 768, 5, 45);
    TempDir dir;
    const std::string expected = CleanOutput(dir, 4, clip);
    ::mkfifo(dir.File("fifo").c_str(), 0600);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    Background command({"--threads", "2", dir.File("fifo"), dir.File("out")}, devNull,
                       dir.File("err"));
    ::close(devNull);
    ASSERT_TRUE(command.Started());
    FifoWriter fifo(dir.File("fifo"));
    ASSERT_TRUE(fifo.Write(Frames(4, clip) + EncodeFrame(clip, 4).substr(0, 3000)));
    ASSERT_TRUE(fifo.Drained());
    ASSERT_TRUE(WaitUntil([&] { return FileSize(TemporaryFor(dir, "out")) == expected.size(); }))
        << FileSize(TemporaryFor(dir, "out")) << " of " << expected.size() << " bytes written";
    EXPECT_GE(command.Threads(), 3);  // the caller and two workers
    command.Signal(signal);
    const int status = command.Status(kDeadline);
    ASSERT_NE(status, -1) << "still running after the signal";
    EXPECT_EQ(status, 128 + signal);
    EXPECT_EQ(ReadFile(dir.File("err")), "harnox: interrupted after 4 frames\n");
    EXPECT_TRUE(ReadFile(dir.File("out")) == expected);
    EXPECT_EQ(TemporaryFor(dir, "out"), "");
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupts, ::testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// An output that takes nothing keeps the first signal waiting for frames it
// cannot write; the second ends the command at once.
TEST(CommandFaults, ASecondInterruptEndsAtOnce) {
    TempDir dir;
    const Clip clip = MakeClip(StreamKind::Y4m420, 320, 240, 40, 7);
    std::string stream = Y4mHeader(clip);
    for (std::size_t k = 0; k < 40; ++k) stream += EncodeFrame(clip, k);
    WriteFile(dir.File("in"), stream);
    int output[2];
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    // A frame is more than the pipe holds: once bytes arrive, the command is
    // in frame 0's write, which cannot end while nobody reads.
    ASSERT_LT(::fcntl(output[0], F_GETPIPE_SZ), 320 * 240 * 3 / 2);
    Background command({"--threads", "2", dir.File("in"), "-"}, output[1], dir.File("err"));
    ::close(output[1]);
    ASSERT_TRUE(command.Started());
    ASSERT_TRUE(WaitUntil([&] {
        int pending = 0;
        return ::ioctl(output[0], FIONREAD, &pending) == 0 && pending > 0;
    })) << "no output";
    command.Signal(SIGTERM);
    ASSERT_TRUE(command.Took(SIGTERM));
    EXPECT_EQ(command.Status(milliseconds(300)), -1) << "did not wait for the frames read";
    command.Signal(SIGTERM);
    EXPECT_EQ(command.Status(kDeadline), 128 + SIGTERM);
    ::close(output[0]);
}

// A second interrupt ends the run before the output is in place: what the
// name held stays, and the temporary file goes with the process. Both
// signals reach a stopped process, so that the first cannot finish the run
// before the second comes.
TEST(CommandFaults, ASecondInterruptLeavesTheOutputAsItWas) {
    const Clip clip = MakeClip(StreamKind::Y4m420, 1024, 768, 3, 46);
    TempDir dir;
    const std::string expected = CleanOutput(dir, 2, clip);
    WriteFile(dir.File("out"), "what the user had here\n");
    ::mkfifo(dir.File("fifo").c_str(), 0600);
    const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    Background command({"-y", dir.File("fifo"), dir.File("out")}, devNull, dir.File("err"));
    ::close(devNull);
    ASSERT_TRUE(command.Started());
    FifoWriter fifo(dir.File("fifo"));
    ASSERT_TRUE(fifo.Write(Frames(2, clip)));
    ASSERT_TRUE(WaitUntil([&] { return FileSize(TemporaryFor(dir, "out")) == expected.size(); }));
    command.Signal(SIGSTOP);
    command.Signal(SIGINT);
    command.Signal(SIGTERM);
    command.Signal(SIGCONT);
    const int status = command.Status(kDeadline);
    EXPECT_TRUE(status == 128 + SIGINT || status == 128 + SIGTERM) << status;
    EXPECT_EQ(ReadFile(dir.File("out")), "what the user had here\n");
    EXPECT_EQ(TemporaryFor(dir, "out"), "");
}

// Allocations that the address-space cap makes fail: the module's working
// buffer at creation, and the first frame in the pipeline. AddressSanitizer
// needs more address space than any useful cap; its own limit on a single
// allocation does the same there, and its leak check runs at the exit.
struct AllocationCase {
    std::string name;
    std::vector<std::string> arguments;
    unsigned long long addressSpace;
    std::string colorspace;  // of a 16384x16384 Y4M stream
    std::string message;     // the whole of standard error, IN and OUT for the paths
    // Needs a cap on the whole address space, which AddressSanitizer rules
    // out, rather than on one allocation.
    bool wholeAddressSpace;
    int width = 16384;
};

std::string WithPaths(std::string text, const TempDir& dir) {
    for (const char* name : {"IN", "OUT"}) {
        std::string lower = name[0] == 'I' ? "in" : "out";
        for (std::size_t at; (at = text.find(name)) != std::string::npos;)
            text.replace(at, std::string(name).size(), dir.File(lower));
    }
    return text;
}

// The sanitizer notes each allocation it refuses on a line of its own.
std::string WithoutSanitizerNotes(const std::string& text) {
    std::string kept;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text.compare(at, 2, "==") != 0) kept += text.substr(at, end - at);
        at = end;
    }
    return kept;
}

void PrintTo(const AllocationCase& c, std::ostream* os) { *os << c.name; }

class FailedAllocations : public ::testing::TestWithParam<AllocationCase> {};

TEST_P(FailedAllocations, EndWithStatusOneAndTheMessage) {
    const AllocationCase& c = GetParam();
    if (kAddressSanitizer && c.wholeAddressSpace) GTEST_SKIP() << "needs an address-space cap";
    TempDir dir;
    // 16384x16384: 256 MiB of luma; only the header and a little of a frame.
    WriteFile(dir.File("in"), "YUV4MPEG2 W" + std::to_string(c.width) + " H16384 C" +
                                  c.colorspace + "\nFRAME\n" +
                                  std::string(4096, 'x'));
    std::vector<std::string> args = {"--threads", "1", dir.File("in"), dir.File("out")};
    args.insert(args.end(), c.arguments.begin(), c.arguments.end());
    ChildOptions options;
    if (kAddressSanitizer) {
        // The sanitizer's own cap on one allocation stands in, with leak checks.
        const char* inherited = std::getenv("ASAN_OPTIONS");
        options.environment = {std::string("ASAN_OPTIONS=") + (inherited ? inherited : "") +
                               ":detect_leaks=1:allocator_may_return_null=1:max_allocation_size_mb=" +
                               std::to_string(c.addressSpace >> 20)};
    } else {
        options.addressSpaceBytes = c.addressSpace;
    }
    const ChildResult run = Harnox(args, options);
    ASSERT_FALSE(run.killed);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(WithoutSanitizerNotes(run.err), WithPaths(c.message, dir));
    EXPECT_FALSE(Exists(dir.File("out")));
}

INSTANTIATE_TEST_SUITE_P(
    Command, FailedAllocations,
    ::testing::Values(
        // The working buffer takes a byte per pixel: 256 MiB.
        AllocationCase{"WorkingBuffer", {}, 200ull << 20, "420",
                       "Harnox: not enough memory for the working buffer\n", false},
        // The chroma planes of an odd width are read into a buffer of their
        // size, 512 MiB at 16 bits, which the reader takes at once.
        AllocationCase{"StreamBuffer", {}, 400ull << 20, "422p16",
                       "harnox: IN: out of memory for the stream's buffers\n", true, 16383},
        // Without Y the working buffer takes 64 MiB, and a frame 384 MiB.
        AllocationCase{"FirstFrame", {"ry=false"}, 350ull << 20, "420",
                       "harnox: cannot make the frames of a 16384x16384 clip: NewVideoFrame: out "
                       "of memory\n",
                       false},
        // Room for the frame read, none for the module's result.
        AllocationCase{"ResultFrame", {"ry=false"}, 700ull << 20, "420",
                       "harnox: cannot make the frames of a 16384x16384 clip: NewVideoFrame: out "
                       "of memory\n",
                       true}),
    [](const ::testing::TestParamInfo<AllocationCase>& info) { return info.param.name; });

}  // namespace
}  // namespace test
}  // namespace harnox
