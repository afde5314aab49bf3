#include <gtest/gtest.h>

#include <string>

#include "host/runtime.h"

namespace harnox {
namespace host {
namespace {

std::string LoadFailure(const std::string& path) {
    ScriptEnvironment env;
    try {
        Plugin::Load(path, env);
    } catch (const LoadError& e) {
        return e.what();
    }
    return "";
}

TEST(PluginLoaderTest, MissingFileNamesThePath) {
    const std::string message = LoadFailure("/nonexistent/libnothing.so");
    EXPECT_NE(message.find("/nonexistent/libnothing.so"), std::string::npos) << message;
}

TEST(PluginLoaderTest, LibraryWithoutTheEntryPointIsRefused) {
    const std::string message = LoadFailure("libm.so.6");
    EXPECT_NE(message.find("libm.so.6"), std::string::npos) << message;
    EXPECT_NE(message.find("AvisynthPluginInit2"), std::string::npos) << message;
}

}  // namespace
}  // namespace host
}  // namespace harnox
