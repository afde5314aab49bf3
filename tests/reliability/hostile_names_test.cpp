// Names and texts that could drive a terminal: a path, a module path, a
// named argument, an encoder's name or setting with escape sequences and line
// breaks. Whatever the command says about them, no control character of theirs
// reaches standard error: each shows quoted and escaped, and every line of
// the message is one of the command's own.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "child_process.h"
#include "clip_model.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

struct NameCase {
    const char* name;
    std::vector<std::string> args;       // "@" stands for the test's directory
    std::vector<std::string> fragments;  // in standard error, "@" as above
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

std::string InDir(std::string text, const TempDir& dir) {
    for (std::size_t at; (at = text.find('@')) != std::string::npos;)
        text.replace(at, 1, dir.File("").substr(0, dir.File("").size() - 1));
    return text;
}

// Each line is one that the command wrote whole: a name's line break would
// start a line of its own.
void ExpectOnlyTheCommandsLines(const std::string& err) {
    for (std::size_t start = 0; start < err.size();) {
        const std::size_t end = err.find('\n', start);
        ASSERT_NE(end, std::string::npos) << "unfinished line in " << err;
        const std::string line = err.substr(start, end - start);
        EXPECT_TRUE(line.rfind("harnox: ", 0) == 0 || line == "Try 'harnox --help'.") << line;
        for (unsigned char c : line) EXPECT_FALSE(c < 0x20 || c == 0x7f) << "control " << int(c);
        start = end + 1;
    }
}

class HostileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(HostileNames, AreQuotedWithTheirControlsEscaped) {
    const NameCase& c = GetParam();
    TempDir dir;
    const Clip clip = MakeClip(StreamKind::Y4m420, 320, 240, 3, 59);
    const std::string stream = Encode(clip);
    WriteFile(dir.File("in.y4m"), stream);
    // The last frame cut short, under a name that asks to clear the screen.
    WriteFile(dir.File("cut\033[2J\n.y4m"), stream.substr(0, stream.size() - 10));
    std::vector<std::string> args{HARNOX_COMMAND};
    for (const std::string& arg : c.args) args.push_back(InDir(arg, dir));
    const ChildResult run = RunChild(args);
    EXPECT_NE(run.status, 0);
    for (const std::string& fragment : c.fragments)
        EXPECT_NE(run.err.find(InDir(fragment, dir)), std::string::npos) << run.err;
    ExpectOnlyTheCommandsLines(run.err);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileNames,
    ::testing::Values(
        NameCase{"an input path",
                 {"@/in\033[2J\nx.y4m", "@/out.y4m"},
                 {"harnox: \"@/in\\x1b[2J\\nx.y4m\": cannot open: No such file or directory"}},
        NameCase{"a module path",
                 {"--plugin", "@/p\033[2J\n.so", "@/in.y4m", "@/out.y4m"},
                 {"@/p\\x1b[2J\\n.so"}},
        NameCase{"an output path",
                 {"@/in.y4m", "@/missing/o\033[2J\n.y4m"},
                 {"harnox: \"@/missing/o\\x1b[2J\\n.y4m\": cannot open: "}},
        NameCase{"a video file's output path",
                 {"@/in.y4m", "@/missing/o\033[2J\n.mkv"},
                 {"harnox: \"@/missing/o\\x1b[2J\\n.mkv\": cannot open: "}},
        NameCase{"names in a fault's report",
                 {"@/cut\033[2J\n.y4m", "@/o\033]0;t\007.y4m"},
                 {"harnox: \"@/cut\\x1b[2J\\n.y4m\": frame 2 (0-based): the stream ends",
                  "written to \"@/o\\x1b]0;t\\x07.y4m\""}},
        NameCase{"a named argument",
                 {"@/in.y4m", "@/out.y4m", "sp\033[2Jan=3"},
                 {"has no argument 'sp\\x1b[2Jan'"}},
        NameCase{"a named argument's value",
                 {"@/in.y4m", "@/out.y4m", "span=\033[2J"},
                 {"got \"\\x1b[2J\""}},
        NameCase{"a container",
                 {"@/in.y4m", "@/out.mkv", "--format", "m\033[2J"},
                 {"writes no container \"m\\x1b[2J\""}},
        NameCase{"an encoder",
                 {"@/in.y4m", "@/out.mkv", "--encoder", "x\033[2J"},
                 {"has no encoder \"x\\x1b[2J\""}},
        NameCase{"an encoder option",
                 {"@/in.y4m", "@/out.mkv", "--encoder-option", "k\033[2J=1"},
                 {"has no option \"k\\x1b[2J\""}},
        // Encoder libraries may print a value they refuse themselves.
        NameCase{"an encoder option's value",
                 {"@/in.y4m", "@/out.mkv", "--encoder-option", "preset=\033x"},
                 {"--encoder-option takes no control characters, got \"\\x1bx\""}},
        NameCase{"a preset",
                 {"@/in.y4m", "@/out.mkv", "--preset", "\033x"},
                 {"--preset takes no control characters, got \"\\x1bx\""}}),
    [](const ::testing::TestParamInfo<NameCase>& info) {
        std::string name = info.param.name;
        for (char& ch : name) {
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        }
        return name;
    });

}  // namespace
}  // namespace test
}  // namespace harnox
