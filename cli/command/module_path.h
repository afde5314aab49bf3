// Where the module lies relative to the command: bin/harnox and
// lib/harnox/libharnox.so share a prefix, in the build tree and when installed.
#pragma once

#include <string>

namespace harnox {
namespace cli {

// <directory of the running executable>/../lib/harnox/libharnox.so, or empty
// when the executable's path can't be read.
std::string DefaultModulePath();

// The media library at the same place, libharnox_media.so; empty likewise.
std::string DefaultMediaLibraryPath();

// The tuning server at the same place, libharnox_tune.so; empty likewise.
std::string DefaultTuneLibraryPath();

}  // namespace cli
}  // namespace harnox
