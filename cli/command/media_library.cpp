/*
 * Loads the media library at most once per process: the mutex makes the first callers wait for one
 * load, and every later call returns the cached pointer.
 */
#include "cli/command/media_library.h"

#include <mutex>

#include "cli/command/module_path.h"

namespace harnox {
namespace cli {

media::MediaLibrary& LoadMediaLibrary() {
    static std::mutex mutex;
    static media::MediaLibrary* library = nullptr;
    std::lock_guard<std::mutex> lock(mutex);
    // A failed load throws before the assignment and leaves library null, so a later call tries
    // again.
    if (!library) {
        library = &LoadOwnLibrary<media::MediaLibrary>(DefaultMediaLibraryPath(), "media library",
                                                       media::kEntryPoint, media::kInterfaceVersion);
    }
    return *library;
}

}  // namespace cli
}  // namespace harnox
