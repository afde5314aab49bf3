/*
 * Tests ParseCommandLine and HelpText. They cover options written as "--name value",
 * "--name=value" and short names, the two operands, NAME=VALUE words kept in order, "--" ending
 * the options, and the overwrite and strength choices. They also check the help layout against
 * kFilterStrengths. A parameterised suite lists word lists that must throw UsageError.
 */
#include "cli/command/command_line.h"

#include <gtest/gtest.h>

#include "core/filter_strengths.h"

namespace harnox {
namespace cli {
namespace {

using Words = std::vector<std::string>;
using Named = std::vector<std::pair<std::string, std::string>>;

TEST(CommandLine, ReadsOptionsOperandsAndNamedArguments) {
    // "-" counts as an operand, not an option, and the operands may sit among options. Named
    // values stay as text ("-7", "false"), so range checks must happen later.
    Options o = ParseCommandLine({"--threads", "3", "-", "out.y4m", "span=-7", "ry=false",
                                  "--quiet", "--i420", "--plugin=/x/libharnox.so"});
    EXPECT_EQ(o.threads, 3);
    EXPECT_EQ(o.input, "-");
    EXPECT_EQ(o.output, "out.y4m");
    EXPECT_EQ(o.named, (Named{{"span", "-7"}, {"ry", "false"}}));
    EXPECT_TRUE(o.quiet);
    EXPECT_TRUE(o.i420);
    EXPECT_EQ(o.pluginPath, "/x/libharnox.so");
}

TEST(CommandLine, ReadsTheRangeAndTheEncoderSettings) {
    Options o = ParseCommandLine({"in.mkv", "out.mp4", "--start", "100", "--frames=50",
                                  "--format", "mp4", "--encoder", "libx264", "--crf", "20",
                                  "--preset", "slow", "--encoder-option", "tune=film",
                                  "--encoder-option", "x264-params=keyint=60:bframes=2"});
    EXPECT_EQ(o.start, 100);
    EXPECT_EQ(o.frames, 50);
    EXPECT_EQ(o.format, "mp4");
    EXPECT_EQ(o.encoder, "libx264");
    EXPECT_EQ(o.crf, "20");
    EXPECT_EQ(o.preset, "slow");
    // An encoder option is split at its first "=" only, so "x264-params=keyint=60:bframes=2" keeps
    // "keyint=60:bframes=2" whole as its value.
    EXPECT_EQ(o.encoderOptions,
              (Named{{"tune", "film"}, {"x264-params", "keyint=60:bframes=2"}}));
}

TEST(CommandLine, TakesEveryWordAfterDoubleDashAsAnOperand) {
    // Past "--", even "--in" is taken as the input operand.
    Options o = ParseCommandLine({"--threads=2", "--", "--in", "-"});
    EXPECT_EQ(o.threads, 2);
    EXPECT_EQ(o.input, "--in");
    EXPECT_EQ(o.output, "-");
}

TEST(CommandLine, HelpAndVersionNeedNoOperands) {
    EXPECT_TRUE(ParseCommandLine({"--help"}).help);
    EXPECT_TRUE(ParseCommandLine({"--version"}).version);
}

TEST(CommandLine, ShortNamesAreTheSameOptions) {
    Options o = ParseCommandLine({"-q", "in", "out"});
    EXPECT_TRUE(o.quiet);
    EXPECT_TRUE(ParseCommandLine({"-h"}).help);
    EXPECT_EQ(ParseCommandLine({"-y", "in", "out"}).overwrite, Overwrite::Always);
    // Giving the same choice twice, as "--overwrite" and "-y", is accepted; conflicting ones are
    // refused in the list below.
    EXPECT_EQ(ParseCommandLine({"--overwrite", "-y", "in", "out"}).overwrite, Overwrite::Always);
    EXPECT_EQ(ParseCommandLine({"-n", "in", "out"}).overwrite, Overwrite::Never);
    EXPECT_EQ(ParseCommandLine({"--no-overwrite", "in", "out"}).overwrite, Overwrite::Never);
    EXPECT_EQ(ParseCommandLine({"in", "out"}).overwrite, Overwrite::Ask);
}

// --help shows each option with the name of its value, and its help text
// continued under itself.
TEST(CommandLine, HelpListsTheOptionsWithTheirValues) {
    const std::string help = HelpText();
    // Descriptions start at column 28: six spaces plus "--threads N" make 17 characters, padded
    // with 11 more. "  -q, --quiet" takes 13 plus 15, and a continued line is indented by 28
    // spaces.
    EXPECT_NE(help.find("\n      --threads N           filter N frames at once"),
              std::string::npos)
        << help;
    EXPECT_NE(help.find("\n  -q, --quiet               no progress"), std::string::npos) << help;
    EXPECT_NE(help.find("(default: the one\n                            installed with"),
              std::string::npos)
        << help;
}

// --help names the default strength and each strength with its description
// and, on the line below, the values it sets.
TEST(CommandLine, HelpNamesEachStrengthAndWhatItSets) {
    const std::string help = HelpText();
    EXPECT_NE(help.find("\nStrengths (--strength NAME, default medium):\n"), std::string::npos)
        << help;
    EXPECT_NE(help.find("\n  light    the module's own defaults"), std::string::npos) << help;
    // The line under a strength is indented 11 spaces, the width of "  light    ", so its settings
    // sit under the description.
    EXPECT_NE(help.find("\n           (span 9, tol 2)\n"), std::string::npos) << help;
    for (const FilterStrength& s : kFilterStrengths) {
        // The row is found by its name after two spaces. The settings line runs from the next
        // newline to the one after it, and it must name each parameter with its value, such as
        // "span 9".
        const std::size_t row = help.find("\n  " + std::string(s.name) + " ");
        ASSERT_NE(row, std::string::npos) << s.name;
        const std::size_t below = help.find('\n', row + 1);
        const std::string settings = help.substr(below, help.find('\n', below + 1) - below);
        for (std::size_t i = 0; i < s.count; ++i) {
            const std::string value =
                std::string(s.values[i].parameter) + " " + std::to_string(s.values[i].value);
            EXPECT_NE(settings.find(value), std::string::npos) << s.name << ": " << settings;
        }
    }
    EXPECT_EQ(ParseCommandLine({"in", "out"}).strength, "medium");
    EXPECT_EQ(ParseCommandLine({"--strength=strong", "in", "out"}).strength, "strong");
}

class Refused : public ::testing::TestWithParam<Words> {};

TEST_P(Refused, IsAUsageError) { EXPECT_THROW(ParseCommandLine(GetParam()), UsageError); }

// The refused cases include no operand or only one, a third operand, an empty name, and thread
// counts of 0, 257 or not a number. Others are a value given to a switch, empty values, an unknown
// short name, a negative start, an encoder option without a name, conflicting overwrite choices,
// and an empty or unknown strength.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, Refused,
    ::testing::Values(Words{}, Words{"in"}, Words{"in", "out", "bare"}, Words{"in", "out", "=1"},
                      Words{"--threads", "0", "in", "out"}, Words{"--threads", "257", "in", "out"},
                      Words{"--threads", "two", "in", "out"}, Words{"in", "out", "--threads"},
                      Words{"--quiet=yes", "in", "out"}, Words{"--plugin=", "in", "out"},
                      Words{"-x", "in", "out"}, Words{"", "out"},
                      Words{"-q=1", "in", "out"}, Words{"--help=yes"},
                      Words{"--start", "-1", "in", "out"}, Words{"--frames", "x", "in", "out"},
                      Words{"--encoder-option", "crf", "in", "out"},
                      Words{"--encoder-option", "=1", "in", "out"},
                      Words{"--format=", "in", "out"}, Words{"-y", "-n", "in", "out"},
                      Words{"--no-overwrite", "--overwrite", "in", "out"},
                      Words{"--strength", "", "in", "out"},
                      Words{"--strength=heavy", "in", "out"}));

}  // namespace
}  // namespace cli
}  // namespace harnox
