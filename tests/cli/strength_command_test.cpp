// The command's strengths end to end: each sets what its row of the table
// says, the user's NAME=VALUE words override it per parameter, light is the
// module's own defaults and medium is what the command does unasked.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "child_process.h"
#include "clip_model.h"
#include "core/filter_strengths.h"

namespace harnox {
namespace test {
namespace {

using Words = std::vector<std::string>;

// Gradients under noise of up to 14 either way, so that the strengths'
// tolerances leave different samples as they are.
Clip NoisyClip(std::uint32_t seed) {
    Clip clip{StreamKind::Y4m420, 96, 80, {}};
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-14, 14);
    const auto plane = [&](int width, int height) {
        std::vector<std::uint8_t> samples;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                samples.push_back(static_cast<std::uint8_t>(60 + x + y + noise(random)));
        return samples;
    };
    for (int k = 0; k < 2; ++k)
        clip.frames.push_back({plane(96, 80), plane(48, 40), plane(48, 40)});
    return clip;
}

// The filtered stream of clip under the command line's extra words.
std::string Filtered(const std::string& stream, Words words) {
    words.insert(words.begin(), {HARNOX_COMMAND, "-q", "-", "-"});
    ChildOptions options;
    options.stdinData = stream;
    const ChildResult run = RunChild(words, options);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    return run.out;
}

// The strength's values as NAME=VALUE words, a replacement for some of them
// in place.
Words Spelled(const FilterStrength& strength,
              const std::map<std::string, std::string>& instead = {}) {
    Words words;
    for (std::size_t i = 0; i < strength.count; ++i) {
        const std::string name = strength.values[i].parameter;
        const auto other = instead.find(name);
        const std::string value = std::to_string(strength.values[i].value);
        words.push_back(name + "=" + (other != instead.end() ? other->second : value));
    }
    return words;
}

Words Joined(Words a, const Words& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct SameOutput {
    std::string what;
    Words given;
    Words spelledOut;  // the same filter with nothing left to a strength's choice
};

void PrintTo(const SameOutput& c, std::ostream* os) { *os << c.what; }

std::vector<SameOutput> SameOutputs() {
    const Words light = {"--strength", "light"};
    std::vector<SameOutput> cases;
    for (const FilterStrength& s : kFilterStrengths)
        cases.push_back({s.name, {"--strength", s.name}, Joined(light, Spelled(s))});
    const FilterStrength& strong = *FindStrength("strong");
    // An override wins over the strength whatever the case of its name; a
    // strength's value given again under another case would be refused as
    // given twice.
    cases.push_back({"strong_TOL_1", {"--strength", "strong", "TOL=1"},
                     Joined(light, Spelled(strong, {{"tol", "1"}}))});
    cases.push_back({"strong_uspan_7", {"uspan=7", "--strength", "strong"},
                     Joined(light, Joined(Spelled(strong), {"uspan=7"}))});
    cases.push_back({"no_strength", {}, {"--strength", "medium"}});
    return cases;
}

class Strengths : public ::testing::TestWithParam<SameOutput> {};

TEST_P(Strengths, GiveTheFilterTheirSettings) {
    const std::string stream = Encode(NoisyClip(23));
    const SameOutput& c = GetParam();
    EXPECT_TRUE(Filtered(stream, c.given) == Filtered(stream, c.spelledOut)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Command, Strengths, ::testing::ValuesIn(SameOutputs()),
                         [](const ::testing::TestParamInfo<SameOutput>& info) {
                             return info.param.what;
                         });

// Light is the module's defaults, span 9 and tol 2 with the channels
// following, byte for byte as the reference filter makes them; the other
// strengths filter differently from it and from each other, so the
// equalities above are not those of a strength ignored.
TEST(Command, LightIsTheModulesDefaultsAndEachStrengthDiffers) {
    const Clip clip = NoisyClip(29);
    const std::string stream = Encode(clip);
    std::map<std::string, std::string> outputs;
    for (const FilterStrength& s : kFilterStrengths) {
        const std::string out = Filtered(stream, {"--strength", s.name});
        for (const auto& [name, other] : outputs)
            EXPECT_FALSE(out == other) << s.name << " and " << name;
        outputs[s.name] = out;
    }
    EXPECT_TRUE(outputs["light"] ==
                Encode(Filter(clip, Settings{9, 2, true, true, true, 9, 2, 9, 2})));
}

TEST(Command, RefusesAStrengthItLacksWithTheNames) {
    const ChildResult run = RunChild({HARNOX_COMMAND, "--strength", "Strong", "-", "-"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "harnox: --strength expects light, medium or strong, got \"Strong\"\n"
              "Try 'harnox --help'.\n");
}

}  // namespace
}  // namespace test
}  // namespace harnox
