/*
 * Loads the tuning server library from its default path, checking its entry point and interface
 * version.
 */
#include "cli/command/tune_library.h"

#include "cli/command/module_path.h"

namespace harnox {
namespace cli {

tune::TuneLibrary& LoadTuneLibrary() {
    return LoadOwnLibrary<tune::TuneLibrary>(DefaultTuneLibraryPath(), "tuning server",
                                             tune::kEntryPoint, tune::kInterfaceVersion);
}

}  // namespace cli
}  // namespace harnox
