// A parameter string that names two parameters alike is refused wherever it
// is read; the command's check of the words and the binding used to look the
// name up differently (last and first), so they disagreed about its type.
#include <gtest/gtest.h>

#include "cli/command_line.h"
#include "cli/named_arguments.h"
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
}

TEST(ArgumentNames, TheCommandAndTheBindingBothRefuseThem) {
    host::ScriptEnvironment env;
    env.AddFunction("F", kTwice, Nothing, nullptr);
    const std::vector<std::pair<std::string, std::string>> words = {{"s", "hello"}};
    EXPECT_THROW(cli::CheckNamedArguments(*env.FindFunction("F"), words), cli::UsageError);
    EXPECT_THROW(env.InvokeWithText("F", {AVSValue(1)}, words), host::BindError);
}

}  // namespace
}  // namespace harnox
