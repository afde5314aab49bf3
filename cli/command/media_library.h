// The media library, loaded on first need: a Y4M, PPM or PAM run never pays
// for FFmpeg's libraries, which take longer to load than a short clip takes
// to filter.
#pragma once

#include <stdexcept>

#include "cli/media/media_interface.h"

namespace harnox {
namespace cli {

class MediaLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Loads libharnox_media.so from beside the command once, and keeps it for
// the life of the process. Throws MediaLoadError naming the library.
media::MediaLibrary& LoadMediaLibrary();

}  // namespace cli
}  // namespace harnox
