/*
 * Builds the paths of the command's libraries from the running executable's own path, read through
 * /proc/self/exe.
 */
#include "cli/command/module_path.h"

#include <unistd.h>

#include <vector>

namespace harnox {
namespace cli {

namespace {

std::string BesideCommand(const std::string& file) {
    std::vector<char> path(4096);
    ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    // readlink writes no terminator and cuts long paths short; a result that fills the whole
    // buffer may be cut, so it counts as unreadable, just as an error does.
    if (length <= 0 || static_cast<std::size_t>(length) >= path.size()) return {};
    std::string executable(path.data(), static_cast<std::size_t>(length));
    std::size_t slash = executable.rfind('/');
    if (slash == std::string::npos) return {};
    // For example, /usr/bin/harnox gives /usr/bin/../lib/harnox/ followed by the file name.
    return executable.substr(0, slash) + "/../lib/harnox/" + file;
}

}  // namespace

std::string DefaultModulePath() { return BesideCommand("libharnox.so"); }

std::string DefaultMediaLibraryPath() { return BesideCommand("libharnox_media.so"); }

std::string DefaultTuneLibraryPath() { return BesideCommand("libharnox_tune.so"); }

}  // namespace cli
}  // namespace harnox
