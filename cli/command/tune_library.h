// The tuning server, loaded for --tune alone: a run never pays for the web
// server's libraries.
#pragma once

#include "cli/command/library_loading.h"
#include "cli/tune/tune_interface.h"

namespace harnox {
namespace cli {

// Loads libharnox_tune.so from beside the command. Throws LibraryLoadError
// naming the library.
tune::TuneLibrary& LoadTuneLibrary();

}  // namespace cli
}  // namespace harnox
