// What a run leaves where OUTPUT points: a run that wrote no whole frame
// leaves an existing file as it was, one that wrote frames (or succeeded)
// replaces it, and no temporary file stays behind either way. Nothing but a
// regular file is ever replaced or removed.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

#include "child_process.h"
#include "clip_model.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

ChildResult Harnox(std::vector<std::string> args) {
    args.insert(args.begin(), HARNOX_COMMAND);
    return RunChild(args);
}

const Clip kClip = MakeClip(StreamKind::Y4m420, 80, 72, 6, 51);
const char kPrevious[] = "what the user had here\n";

std::string Frames(std::size_t count) {
    std::string bytes = Y4mHeader(kClip);
    for (std::size_t k = 0; k < count; ++k) bytes += EncodeFrame(kClip, k);
    return bytes;
}

std::set<std::string> Names(const TempDir& dir) {
    std::set<std::string> names;
    DIR* folder = ::opendir(dir.File("").c_str());
    if (!folder) return names;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.insert(name);
    }
    ::closedir(folder);
    return names;
}

mode_t Mode(const std::string& path) {
    struct stat status;
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

struct FailedRun {
    const char* name;
    const char* output;
    std::vector<std::string> options;
};
void PrintTo(const FailedRun& c, std::ostream* os) { *os << c.name; }

class FailedRuns : public ::testing::TestWithParam<FailedRun> {};

// A damaged frame 0, or an encoder that refuses the clip: no frame written.
TEST_P(FailedRuns, LeaveTheExistingOutputAsItWas) {
    const FailedRun& c = GetParam();
    TempDir dir;
    WriteFile(dir.File("in"), Frames(0) + "FRAME?\n");
    WriteFile(dir.File(c.output), kPrevious);
    std::vector<std::string> args = c.options;
    args.push_back("-y");
    args.push_back(dir.File("in"));
    args.push_back(dir.File(c.output));
    const ChildResult run = Harnox(args);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(ReadFile(dir.File(c.output)), kPrevious);
    EXPECT_EQ(Names(dir), (std::set<std::string>{"in", c.output}));
}

INSTANTIATE_TEST_SUITE_P(
    Output, FailedRuns,
    ::testing::Values(FailedRun{"Y4mFaultAtFrame0", "out.y4m", {}},
                      FailedRun{"MkvFaultAtFrame0", "out.mkv", {}},
                      FailedRun{"Mp4FaultAtFrame0", "out.mp4", {}},
                      FailedRun{"EncoderRefusal", "out.mkv", {"--encoder-option", "no-such=1"}}),
    [](const ::testing::TestParamInfo<FailedRun>& info) { return std::string(info.param.name); });

// The frames before a fault replace what was there, in a file that keeps
// the old one's permissions, as a truncating write would.
TEST(OutputReplacement, AFaultAfterFramesReplacesTheOutputWithThem) {
    TempDir dir;
    WriteFile(dir.File("in"), Frames(3) + "FRAME?\n");
    WriteFile(dir.File("out"), kPrevious);
    ASSERT_EQ(::chmod(dir.File("out").c_str(), 0640), 0);
    const ChildResult run = Harnox({"-y", dir.File("in"), dir.File("out")});
    EXPECT_EQ(run.status, 1) << run.err;
    WriteFile(dir.File("prefix"), Frames(3));
    ASSERT_EQ(Harnox({dir.File("prefix"), dir.File("clean")}).status, 0);
    EXPECT_TRUE(ReadFile(dir.File("out")) == ReadFile(dir.File("clean")));
    EXPECT_EQ(Mode(dir.File("out")), 0640u);
    EXPECT_EQ(Names(dir), (std::set<std::string>{"in", "out", "prefix", "clean"}));
}

TEST(OutputReplacement, ANewFileGetsTheModeOfAnyNewFile) {
    TempDir dir;
    WriteFile(dir.File("in"), Frames(2));
    const mode_t mask = ::umask(022);
    ::umask(mask);
    const ChildResult run = Harnox({dir.File("in"), dir.File("out")});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Mode(dir.File("out")), 0666u & ~mask);
    EXPECT_EQ(Names(dir), (std::set<std::string>{"in", "out"}));
}

// A link is followed: the file it names gets the frames, and the link stays.
TEST(OutputReplacement, ALinkToAFileReplacesTheFileAndStays) {
    TempDir dir;
    WriteFile(dir.File("in"), Frames(2));
    WriteFile(dir.File("target"), kPrevious);
    ASSERT_EQ(::symlink(dir.File("target").c_str(), dir.File("link").c_str()), 0);
    const ChildResult run = Harnox({"-y", dir.File("in"), dir.File("link")});
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat link;
    ASSERT_EQ(::lstat(dir.File("link").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    const ChildResult clean = Harnox({dir.File("in"), dir.File("clean")});
    ASSERT_EQ(clean.status, 0) << clean.err;
    EXPECT_TRUE(ReadFile(dir.File("target")) == ReadFile(dir.File("clean")));
    EXPECT_EQ(Names(dir), (std::set<std::string>{"in", "target", "link", "clean"}));
}

// A link to a name not made yet makes the file it names.
TEST(OutputReplacement, ALinkToNoFileYetMakesTheFile) {
    TempDir dir;
    WriteFile(dir.File("in"), Frames(2));
    ASSERT_EQ(::symlink("target", dir.File("link").c_str()), 0);
    const ChildResult run = Harnox({dir.File("in"), dir.File("link")});
    EXPECT_EQ(run.status, 0) << run.err;
    struct stat link;
    ASSERT_EQ(::lstat(dir.File("link").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    EXPECT_TRUE(Exists(dir.File("target")));
    EXPECT_EQ(Names(dir), (std::set<std::string>{"in", "target", "link"}));
}

// A device is written in place and never removed, also when the container's
// header cannot be written to it; here through a link, so that a run that
// removed what failed would remove only the link.
TEST(OutputReplacement, AFullDeviceStaysWhenTheHeaderFails) {
    TempDir dir;
    WriteFile(dir.File("in"), Frames(2));
    ASSERT_EQ(::symlink("/dev/full", dir.File("out.mp4").c_str()), 0);
    const ChildResult run = Harnox({dir.File("in"), dir.File("out.mp4")});
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    struct stat link, device;
    ASSERT_EQ(::lstat(dir.File("out.mp4").c_str(), &link), 0);
    EXPECT_TRUE(S_ISLNK(link.st_mode));
    ASSERT_EQ(::stat("/dev/full", &device), 0);
    EXPECT_TRUE(S_ISCHR(device.st_mode));
    EXPECT_EQ(Names(dir), (std::set<std::string>{"in", "out.mp4"}));
}

}  // namespace
}  // namespace test
}  // namespace harnox
