/*
 * Opens one of the command's own shared libraries and looks up its C entry point. A missing path
 * or a failed dlopen becomes a LibraryLoadError that carries the loader's reason.
 */
#include "cli/command/library_loading.h"

#include <dlfcn.h>

namespace harnox {
namespace cli {

void* FindEntryPoint(const std::string& path, const char* noun, const char* entry) {
    // An empty path is how the path finders report that the executable's own location could not be
    // read.
    if (path.empty()) throw LibraryLoadError(std::string("cannot find the ") + noun + " beside the command");
    // Never closed: its objects and threads live until exit.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        throw LibraryLoadError(std::string("cannot load the ") + noun + " " + path + ": " +
                               (why ? why : "unknown error"));
    }
    // A missing symbol gives null here, which LoadOwnLibrary turns into RefuseLibrary's message.
    return ::dlsym(handle, entry);
}

void RefuseLibrary(const std::string& path, const char* noun, const char* entry, int version) {
    throw LibraryLoadError(path + " is not a " + noun + " of this harnox (no " + entry +
                           " of interface " + std::to_string(version) + ")");
}

}  // namespace cli
}  // namespace harnox
