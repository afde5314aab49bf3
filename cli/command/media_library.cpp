#include "cli/command/media_library.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

#include "cli/command/module_path.h"

namespace harnox {
namespace cli {

media::MediaLibrary& LoadMediaLibrary() {
    static std::mutex mutex;
    static media::MediaLibrary* library = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    if (library) return *library;
    const std::string path = DefaultMediaLibraryPath();
    if (path.empty()) throw MediaLoadError("cannot find the media library beside the command");
    // Never closed: its readers and writers and FFmpeg's threads live until exit.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = ::dlerror();
        throw MediaLoadError("cannot load the media library " + path + ": " +
                             (why ? why : "unknown error"));
    }
    auto entry = reinterpret_cast<media::EntryPoint>(::dlsym(handle, media::kEntryPoint));
    library = entry ? entry(media::kInterfaceVersion) : nullptr;
    if (!library) {
        throw MediaLoadError(path + " is not a media library of this harnox (no " +
                             media::kEntryPoint + " of interface " +
                             std::to_string(media::kInterfaceVersion) + ")");
    }
    return *library;
}

}  // namespace cli
}  // namespace harnox
