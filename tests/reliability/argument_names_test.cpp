// A parameter string that names two parameters alike is refused wherever it
// is read; the command's check of the words and the binding used to look the
// name up differently (last and first), so they disagreed about its type.
#include <gtest/gtest.h>

#include "cli/command/command_line.h"
#include "cli/command/named_arguments.h"
#include "host/parameters.h"
#include "host/runtime.h"

namespace harnox {
namespace {

AVSValue Nothing(AVSValue, void*, IScriptEnvironment*) { return AVSValue(0); }

const char kTwice[] = "c[s]f[s]s";

TEST(ArgumentNames, TwoParametersOfOneNameAreRefused) {
    EXPECT_THROW(host::ParseParameters("F", kTwice), host::BindError);
    try {
        host::ParseParameters("F", kTwice);
    } catch (const host::BindError& error) {
        EXPECT_STREQ(error.what(),
                     "F: cannot read parameter string \"c[s]f[s]s\": the name 's' appears twice");
    }
    EXPECT_EQ(host::ParseParameters("F", "c[s]f[t]s").size(), 3u);
    // Names are looked up whatever their case, so these are one name too.
    EXPECT_THROW(host::ParseParameters("F", "c[span]i[SPAN]b"), host::BindError);
}

TEST(ArgumentNames, TheCommandAndTheBindingBothRefuseThem) {
    host::ScriptEnvironment env;
    env.AddFunction("F", kTwice, Nothing, nullptr);
    const std::vector<std::pair<std::string, std::string>> words = {{"s", "hello"}};
    EXPECT_THROW(cli::CheckNamedArguments(*env.FindFunction("F"), words), cli::UsageError);
    EXPECT_THROW(env.InvokeWithText("F", {AVSValue(1)}, words), host::BindError);
}

// Every fault of a named text, as the command words it and as the binding
// does; both come from the one check, so they name the same fault.
TEST(ArgumentNames, TheCommandAndTheBindingNameTheSameFault) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> words;
        const char* command;
        const char* binding;
    };
    const std::vector<Case> cases = {
        {{{"spam", "1"}},
         "F has no argument 'spam'; its arguments are n, on, gain, other",
         "F: unknown argument 'spam'; its arguments are n, on, gain, other"},
        {{{"n", "1"}, {"n", "x"}}, "'n' is given twice", "F: argument 'n' given twice"},
        {{{"n", "1"}, {"N", "2"}}, "'N' is given twice", "F: argument 'N' given twice"},
        {{{"other", "c"}}, "'other' expects clip, got \"c\"",
         "F: argument 'other' is a clip and cannot be given as text"},
        {{{"n", "1.5"}}, "'n' expects int, got \"1.5\"",
         "F: argument 'n' expects int, got \"1.5\""},
        {{{"on", "yes"}}, "'on' expects bool (true or false), got \"yes\"",
         "F: argument 'on' expects bool, got \"yes\""},
        {{{"gain", "inf"}}, "'gain' expects float, got \"inf\"",
         "F: argument 'gain' expects float, got \"inf\""},
    };
    host::ScriptEnvironment env;
    env.AddFunction("F", "c[n]i[on]b[gain]f[other]c", Nothing, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        try {
            cli::CheckNamedArguments(*env.FindFunction("F"), c.words);
            ADD_FAILURE() << "the command accepted the words";
        } catch (const cli::UsageError& error) {
            EXPECT_STREQ(error.what(), c.command);
        }
        try {
            env.InvokeWithText("F", {AVSValue(1)}, c.words);
            ADD_FAILURE() << "the binding accepted the words";
        } catch (const host::BindError& error) {
            EXPECT_STREQ(error.what(), c.binding);
        }
    }
}

}  // namespace
}  // namespace harnox
