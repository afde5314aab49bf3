// An mp4 on a pipe: with its index at the front it is read like any other
// input; with its index after the samples the command says why it cannot be
// read and how to make one that can.
#include <gtest/gtest.h>

#include "media_fixture.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

// An mp4 well past the reader's buffer, so that its samples are gone from
// the pipe by the time an index at the end is read.
std::string MakeMp4(const TempDir& dir, const std::string& name, bool indexFirst) {
    const std::string path = dir.File(name);
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25",
                                     "-frames:v", "25", "-pix_fmt", "yuv420p", "-c:v", "libx264",
                                     "-qp", "0"};
    if (indexFirst) args.insert(args.end(), {"-movflags", "+faststart"});
    args.push_back(path);
    Ffmpeg(args);
    EXPECT_GT(ReadFile(path).size(), 2u * 64u * 1024u);  // twice the reader's buffer
    return path;
}

TEST(IndexAtEnd, OnAPipeTheMessageSaysWhyAndHow) {
    TempDir dir;
    ChildOptions piped;
    piped.stdinData = ReadFile(MakeMp4(dir, "late.mp4", false));
    const ChildResult run = Harnox({"-", dir.File("out.mkv"), "span=5"}, piped);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "harnox: standard input: this mp4 has its index at the end and cannot be read from a "
              "pipe; give it as a file, or remux it with -movflags +faststart\n");
    EXPECT_FALSE(Exists(dir.File("out.mkv")));
}

TEST(IndexAtEnd, IndexFirstOnAPipeAndIndexLastAsAFileAreRead) {
    TempDir dir;
    ChildOptions piped;
    piped.stdinData = ReadFile(MakeMp4(dir, "early.mp4", true));
    ChildResult run = Harnox({"-", dir.File("piped.mkv"), "span=5"}, piped);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Hashes(FrameHashes(dir.File("piped.mkv"))).size(), 25u);

    run = Harnox({MakeMp4(dir, "late.mp4", false), dir.File("file.mkv"), "span=5"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(Hashes(FrameHashes(dir.File("file.mkv"))).size(), 25u);
}

}  // namespace
}  // namespace test
}  // namespace harnox
