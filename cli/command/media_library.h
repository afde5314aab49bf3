// The media library, loaded on first need: a Y4M, PPM or PAM run never pays
// for FFmpeg's libraries, which take longer to load than a short clip takes
// to filter.
#pragma once

#include "cli/command/library_loading.h"
#include "cli/media/media_interface.h"

namespace harnox {
namespace cli {

using MediaLoadError = LibraryLoadError;

// Loads libharnox_media.so from beside the command once, and keeps it for
// the life of the process. Throws MediaLoadError naming the library.
media::MediaLibrary& LoadMediaLibrary();

}  // namespace cli
}  // namespace harnox
