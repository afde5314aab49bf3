/*
 * Checks how the loaded module presents itself. It tests the description string, and that Harnox
 * is registered with its exact parameter string and a null user-data pointer. It then runs nm on
 * the module file and requires that AvisynthPluginInit2 is its only exported defined symbol.
 */
#include <cstdio>
#include <set>
#include <string>

#include "plugin_fixture.h"

namespace harnox {
namespace test {
namespace {

using RegistrationTest = PluginTest;

TEST_F(RegistrationTest, RegistersHarnoxWithItsParameterString) {
    EXPECT_EQ(plugin->Description(), "Harnox  Plugin");
    const host::Function* f = env.FindFunction("Harnox");
    ASSERT_NE(f, nullptr);
    // A clip, followed by named int and bool parameters.
    EXPECT_EQ(f->params, "c[span]i[tol]i[ry]b[gu]b[bv]b[uspan]i[utol]i[vspan]i[vtol]i");
    EXPECT_EQ(f->userData, nullptr);
}

TEST(ModuleSymbolsTest, ExportsOnlyTheInitFunction) {
    // The module path is single-quoted for the shell that popen runs.
    const std::string command =
        std::string(HARNOX_NM) + " -D --defined-only '" + HARNOX_PLUGIN_PATH + "'";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> symbols;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        char address[64], kind[8], name[400];
        // Lines without three fields are skipped.
        if (std::sscanf(line, "%63s %7s %399s", address, kind, name) == 3) symbols.insert(name);
    }
    // A failed nm gives a nonzero status, so an empty symbol set is not mistaken for success.
    ASSERT_EQ(pclose(pipe), 0) << command;
    EXPECT_EQ(symbols, std::set<std::string>{"AvisynthPluginInit2"});
}

}  // namespace
}  // namespace test
}  // namespace harnox
