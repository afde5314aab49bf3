/*
 * Checks InvokeWithText, which binds named text arguments to the types a registered function
 * declares. Echo returns its argument array unchanged, so each test reads the bound value back by
 * position. Slot 0 is the clip; slots 1 to 4 are span (int), flag (bool), gain (float) and label
 * (string). Well-formed texts must become values of the declared type, and names match whatever
 * their case. Malformed texts, unknown names, clip parameters and unregistered functions must all
 * throw BindError.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/runtime.h"
#include "memory_clip.h"

namespace harnox {
namespace host {
namespace {

// Returns args unchanged, so the caller sees exactly what the binder produced.
AVSValue Echo(AVSValue args, void*, IScriptEnvironment*) { return args; }

class TextArgumentsTest : public ::testing::Test {
protected:
    TextArgumentsTest() {
        // One positional clip, then four named parameters whose positions 1 to 4 are the indices
        // used in Accepted.
        env.AddFunction("Echo", "c[span]i[flag]b[gain]f[label]s", Echo, nullptr);
        // Declares a second, named clip, so a test can try to give a clip as text.
        env.AddFunction("Pair", "c[other]c", Echo, nullptr);
    }
    AVSValue Call(const std::string& arg, const std::string& text) {
        // Every call passes the fixture clip positionally plus exactly one named text argument.
        return env.InvokeWithText("Echo", {clip}, {{arg, text}});
    }
    ScriptEnvironment env;
    // An empty clip with no frames, there only to fill the c slot.
    PClip clip = new test::MemoryClip(VideoInfo{}, {});
};

struct Accepted {
    const char* arg;
    const char* text;
    int index;
    // A bool case passes when the bound bool equals value != 0.
    double value;  // an int, a bool as 0 or 1, or a float
};

TEST_F(TextArgumentsTest, WellFormedTextsBecomeValuesOfTheDeclaredType) {
    // Covers both ends of the 32-bit int range, bool words in any case, argument names in any
    // case, and floats with a sign, an exponent or a leading dot.
    const std::vector<Accepted> cases = {
        {"span", "42", 1, 42},
        {"span", "-7", 1, -7},
        {"span", "+7", 1, 7},
        {"span", "0", 1, 0},
        {"span", "2147483647", 1, 2147483647.0},
        {"span", "-2147483648", 1, -2147483648.0},
        {"flag", "true", 2, 1},
        {"flag", "false", 2, 0},
        {"flag", "True", 2, 1},
        {"flag", "FALSE", 2, 0},
        {"flag", "fAlSe", 2, 0},
        {"SPAN", "5", 1, 5},
        {"Flag", "TRUE", 2, 1},
        {"gain", "1.5", 3, 1.5},
        {"gain", "-2", 3, -2},
        {"gain", "+0.25", 3, 0.25},
        {"gain", "1e3", 3, 1000},
        {"gain", ".5", 3, 0.5},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(std::string(c.arg) + "=" + c.text);
        // The index picks the slot the named argument lands in; for example, {"gain", "1e3", 3,
        // 1000} must read back as the float 1000 at slot 3.
        const AVSValue v = Call(c.arg, c.text)[c.index];
        switch (c.index) {
            case 1: EXPECT_TRUE(v.IsInt()); EXPECT_EQ(v.AsInt(), c.value); break;
            case 2: EXPECT_TRUE(v.IsBool()); EXPECT_EQ(v.AsBool(), c.value != 0); break;
            default: EXPECT_TRUE(v.IsFloat()); EXPECT_EQ(v.AsFloat(), c.value); break;
        }
    }
}

TEST_F(TextArgumentsTest, StringsAreTakenAsTheyAre) {
    // The empty text, padding, and texts that would parse as an int or a bool all come back
    // unchanged.
    for (const char* text : {"", " spaced out ", "42", "true"})
        EXPECT_STREQ(Call("label", text)[4].AsString(), text);
}

TEST_F(TextArgumentsTest, MalformedTextsThrowBindErrorNamingArgumentAndText) {
    // These must all be refused: surrounding spaces, trailing characters, hex, one past each int
    // limit, 1 or abbreviations for a bool, and inf, nan or overflowing floats.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"span", ""},         {"span", "12a"},        {"span", " 1"},         {"span", "1 "},
        {"span", "1.0"},      {"span", "+-1"},        {"span", "-"},          {"span", "0x10"},
        {"span", "2147483648"}, {"span", "-2147483649"}, {"flag", "truee"},   {"flag", "1"},
        {"flag", ""},         {"flag", "yes"},        {"flag", "tru"},        {"flag", "T"},
        {"gain", ""},         {"gain", "abc"},
        {"gain", "1.5x"},     {"gain", "inf"},        {"gain", "nan"},        {"gain", "0x10"},
        {"gain", "1e999"},    {"gain", "--1"},
    };
    for (const auto& [arg, text] : cases) {
        SCOPED_TRACE(std::string(arg) + "=\"" + text + "\"");
        try {
            Call(arg, text);
            // Reached only if the call returned; an exception other than BindError propagates and
            // fails the test.
            ADD_FAILURE() << "accepted";
        } catch (const BindError& e) {
            const std::string message = e.what();
            // The message must quote the argument name in single quotes and the text in double
            // quotes, for example 'span' and "12a".
            EXPECT_NE(message.find(std::string("'") + arg + "'"), std::string::npos) << message;
            EXPECT_NE(message.find(std::string("\"") + text + "\""), std::string::npos) << message;
        }
    }
}

TEST_F(TextArgumentsTest, UnknownNamesAndClipsCannotBeGivenAsText) {
    // An undeclared name, a clip parameter given as text, and an unregistered function must all
    // throw BindError.
    EXPECT_THROW(Call("spam", "1"), BindError);
    EXPECT_THROW(env.InvokeWithText("Pair", {clip}, {{"other", "clip"}}), BindError);
    EXPECT_THROW(env.InvokeWithText("Missing", {clip}, {}), BindError);
}

}  // namespace
}  // namespace host
}  // namespace harnox
