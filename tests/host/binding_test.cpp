/*
 * Tests how ScriptEnvironment binds positional and named arguments to the parameter string a
 * function was registered with. The fixture registers three functions whose callbacks count calls
 * in the fixture's int. Each faulty call can then be checked to throw BindError with an exact
 * message before any callback runs. Successful calls go through Record, which hands back the bound
 * array so tests can read each slot in signature order. The last test feeds parameter strings that
 * cannot be read and expects BindError when the function is invoked.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "host/runtime.h"
#include "memory_clip.h"

namespace harnox {
namespace host {
namespace {

// Hands back the bound argument array, and counts its calls in user data.
AVSValue Record(AVSValue args, void* calls, IScriptEnvironment*) {
    // Both the Record and Plain registrations pass the fixture's counter here, so any binding that
    // reaches a callback shows up in it.
    ++*static_cast<int*>(calls);
    return args;
}

// Throws from inside the callback, so the test can check that the function's own error reaches the
// caller as it was raised.
AVSValue Fails(AVSValue, void*, IScriptEnvironment* env) {
    env->ThrowError("Fails: %s", "inside");
    return AVSValue();
}

class BindingTest : public ::testing::Test {
protected:
    BindingTest() {
        // Two unnamed required parameters, a clip and an int, then four optional named ones. The
        // messages below show that this gives at most six arguments and that only the bracketed
        // names are accepted.
        env.AddFunction("Record", "ci[span]i[flag]b[gain]f[label]s", Record, &calls);
        // Its only parameter is optional, so an Invoke with no arguments at all still reaches the
        // callback.
        env.AddFunction("Fails", "[x]i", Fails, nullptr);
        // Only a clip and no bracketed names, which is what produces the "takes no named
        // arguments" message.
        env.AddFunction("Plain", "c", Record, &calls);
    }
    // "<clip>" stands for the clip, which tables cannot hold.
    std::vector<AVSValue> Positional(const std::vector<AVSValue>& values) {
        // Every other value, including strings other than "<clip>", is passed through unchanged.
        std::vector<AVSValue> out;
        for (const AVSValue& v : values)
            out.push_back(v.IsString() && std::string(v.AsString()) == "<clip>" ? AVSValue(clip) : v);
        return out;
    }

    ScriptEnvironment env;
    int calls = 0;
    // A clip with a default VideoInfo and no frames; here it serves only as a clip-typed value.
    PClip clip = new test::MemoryClip(VideoInfo{}, {});
};

// One faulty invocation and the exact BindError text it must produce.
struct BadCall {
    const char* function;
    std::vector<AVSValue> positional;
    std::vector<std::pair<std::string, AVSValue>> named;
    const char* message;
};

TEST_F(BindingTest, FaultyCallsThrowBindErrorNamingTheCause) {
    const AVSValue c("<clip>");
    // A third positional value fills span, so naming span as well counts as a duplicate, and so
    // does the same name in another case. A named span does not stand in for the missing second
    // argument. A string is refused for gain, although an int is accepted there.
    const std::vector<BadCall> cases = {
        {"Nope", {c, 1}, {}, "unknown function 'Nope'"},
        {"Record", {c, 1}, {{"spam", 1}},
         "Record: unknown argument 'spam'; its arguments are span, flag, gain, label"},
        {"Fails", {}, {{"y", 1}}, "Fails: unknown argument 'y'; its arguments are x"},
        {"Plain", {c}, {{"x", 1}}, "Plain: unknown argument 'x'; it takes no named arguments"},
        {"Record", {}, {}, "Record: missing required argument 1 (clip)"},
        {"Record", {c}, {{"span", 1}}, "Record: missing required argument 2 (int)"},
        {"Record", {c, 1, 2, true, 1.0, "x", 3}, {}, "Record: too many arguments (7 given, at most 6)"},
        {"Record", {c, 1}, {{"span", 1}, {"span", 2}}, "Record: argument 'span' given twice"},
        {"Record", {c, 1}, {{"span", 1}, {"SPAN", 2}}, "Record: argument 'SPAN' given twice"},
        {"Record", {c, 1, 5}, {{"span", 2}}, "Record: argument 'span' given twice"},
        {"Record", {1, 1}, {}, "Record: argument 1 (clip) must be clip"},
        {"Record", {c, true}, {}, "Record: argument 2 (int) must be int"},
        {"Record", {c, 1}, {{"span", 1.5}}, "Record: argument 'span' must be int"},
        {"Record", {c, 1}, {{"flag", 1}}, "Record: argument 'flag' must be bool"},
        {"Record", {c, 1}, {{"gain", "2"}}, "Record: argument 'gain' must be float"},
        {"Record", {c, 1}, {{"label", 4}}, "Record: argument 'label' must be string"},
    };
    // Each case must throw BindError; any other exception escapes the loop and fails the test.
    for (const BadCall& call : cases) {
        SCOPED_TRACE(call.message);
        try {
            env.Invoke(call.function, Positional(call.positional), call.named);
            ADD_FAILURE() << "no error";
        } catch (const BindError& e) {
            EXPECT_STREQ(e.what(), call.message);
        }
    }
    // Binding is checked in full before the callback runs, so no case reaches Record.
    EXPECT_EQ(calls, 0);
}

TEST_F(BindingTest, ArgumentsArriveInSignatureOrderWithOmittedOnesUndefined) {
    const AVSValue args = env.Invoke("Record", {clip, 3}, {{"label", "x"}, {"flag", false}});
    EXPECT_EQ(calls, 1);
    // Six slots, one per parameter, whether or not a value was given.
    ASSERT_EQ(args.ArraySize(), 6);
    EXPECT_TRUE(args[0].AsClip() == clip);
    EXPECT_EQ(args[1].AsInt(0), 3);
    // span and gain were not given, so their slots are undefined rather than zero.
    EXPECT_FALSE(args[2].Defined());
    EXPECT_TRUE(args[3].IsBool());
    EXPECT_FALSE(args[3].AsBool(true));
    EXPECT_FALSE(args[4].Defined());
    EXPECT_STREQ(args[5].AsString(), "x");
}

// As in a script: Span, SPAN and span name one parameter.
TEST_F(BindingTest, NamesMatchWhateverTheirCase) {
    const AVSValue args =
        env.Invoke("Record", {clip, 3}, {{"SPAN", 5}, {"Flag", true}, {"laBEL", "x"}});
    EXPECT_EQ(args[2].AsInt(0), 5);
    EXPECT_TRUE(args[3].AsBool(false));
    EXPECT_STREQ(args[5].AsString(), "x");
}

TEST_F(BindingTest, PositionalValuesFillNamedParametersAndIntsBecomeFloats) {
    // The third positional value lands in span, the first optional parameter. The int given for
    // gain is stored as a float, as its parameter type asks.
    const AVSValue args = env.Invoke("Record", {clip, 3, 11}, {{"gain", 2}});
    EXPECT_EQ(args[2].AsInt(0), 11);
    EXPECT_TRUE(args[4].IsFloat());
    EXPECT_FALSE(args[4].IsInt());
    EXPECT_EQ(args[4].AsFloat(), 2.0);
}

TEST_F(BindingTest, ErrorsOfTheFunctionPassThroughUnchanged) {
    try {
        env.Invoke("Fails", {}, {});
        FAIL();
    } catch (const AvisynthError& e) {
        EXPECT_STREQ(e.msg, "Fails: inside");
    }
}

TEST_F(BindingTest, FindFunctionGivesTheRegistration) {
    const Function* f = env.FindFunction("Record");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->params, "ci[span]i[flag]b[gain]f[label]s");
    EXPECT_EQ(f->apply, &Record);
    EXPECT_EQ(f->userData, &calls);
    // Function lookup is case sensitive, unlike the matching of argument names.
    EXPECT_EQ(env.FindFunction("record"), nullptr);
}

TEST(ParameterStringTest, UnreadableStringsThrowBindError) {
    ScriptEnvironment env;
    // Each string breaks the syntax differently: an unclosed name, an empty name, a name with no
    // type after it, and a type letter used nowhere else in these tests.
    for (const char* params : {"c[x", "c[]i", "c[x]", "cq"}) {
        env.AddFunction("Odd", params, Record, nullptr);
        // Registration takes each string without complaint; only Invoke reports it.
        EXPECT_THROW(env.Invoke("Odd", {}, {}), BindError) << params;
    }
}

}  // namespace
}  // namespace host
}  // namespace harnox
