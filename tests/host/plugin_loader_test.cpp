/*
 * Checks that Plugin::Load reports each failure as a LoadError whose text names the file. It
 * refuses a shared library that lacks the AvisynthPluginInit2 entry point. It takes a bare file
 * name as a file in the working directory, not as a name to look up in the library search path.
 * LoadFailure turns one load attempt into its error text. InDirectory switches the working
 * directory for one scope and switches it back when the scope ends.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "host/runtime.h"

namespace harnox {
namespace host {
namespace {

// The environment and any loaded plugin live only for this call. Error types other than LoadError
// propagate and fail the calling test.
std::string LoadFailure(const std::string& path) {
    ScriptEnvironment env;
    try {
        Plugin::Load(path, env);
    } catch (const LoadError& e) {
        return e.what();
    }
    // Reached when the load succeeds; the callers' find() checks then fail, so an unexpected
    // success shows as a failed expectation.
    return "";
}

TEST(PluginLoaderTest, MissingFileNamesThePath) {
    const std::string message = LoadFailure("/nonexistent/libnothing.so");
    EXPECT_NE(message.find("/nonexistent/libnothing.so"), std::string::npos) << message;
}

TEST(PluginLoaderTest, LibraryWithoutTheEntryPointIsRefused) {
    // The math library, wherever this system keeps it.
    Dl_info info{};
    // dladdr maps the address of std::cos to the loaded object that defines it, so dli_fname gives
    // that library's path without hard-coding one.
    double (*cosine)(double) = &std::cos;
    ASSERT_NE(dladdr(reinterpret_cast<void*>(cosine), &info), 0);
    const std::string path = info.dli_fname;
    const std::string message = LoadFailure(path);
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find("AvisynthPluginInit2"), std::string::npos) << message;
}

// Restores the working directory when the test ends.
class InDirectory {
public:
    explicit InDirectory(const std::string& dir) {
        // With a null buffer and size 0, getcwd allocates the result itself, which is why it is
        // freed below; on failure "/" is restored instead.
        char* here = getcwd(nullptr, 0);
        previous_ = here ? here : "/";
        std::free(here);
        // A failed chdir is recorded rather than thrown, so the test can assert on it; the
        // destructor restores the previous directory either way.
        changed_ = chdir(dir.c_str()) == 0;
    }
    ~InDirectory() {
        // Aborts rather than letting later tests run in the wrong directory.
        if (chdir(previous_.c_str()) != 0) std::abort();
    }
    bool Changed() const { return changed_; }

private:
    std::string previous_;
    bool changed_ = false;
};

TEST(PluginLoaderTest, ABareFileNameIsAFileInTheWorkingDirectory) {
    // A full path to the built plugin, split at its last slash into directory and file name.
    const std::string module = HARNOX_PLUGIN_PATH;
    const std::size_t slash = module.rfind('/');
    ASSERT_NE(slash, std::string::npos);
    {
        InDirectory in(module.substr(0, slash));
        ASSERT_TRUE(in.Changed());
        ScriptEnvironment env;
        // The bare name resolves only because the working directory is now the plugin's own
        // directory.
        const std::unique_ptr<Plugin> plugin = Plugin::Load(module.substr(slash + 1), env);
        EXPECT_EQ(plugin->Description(), "Harnox  Plugin");
    }
    // Not looked up in the library path: a system library's bare name is no
    // file here.
    const std::string message = LoadFailure("libc.so.6");
    EXPECT_NE(message.find("cannot load plugin libc.so.6"), std::string::npos) << message;
}

}  // namespace
}  // namespace host
}  // namespace harnox
