// Whether the command may replace what OUTPUT names. Only an existing
// regular file (also through a symbolic link) needs consent: -y gives it,
// -n withholds it, and otherwise a user at a terminal is asked. Decided
// before anything is read, so that a refusal costs nothing and changes
// nothing.
#pragma once

#include <optional>
#include <string>

#include "cli/command/options.h"

namespace harnox {
namespace cli {

// The refusal to print (without the leading "harnox: "), or nothing when
// the run may go on. Asks on standard error and reads the answer from
// standard input when both are terminals and the input is not standard
// input.
std::optional<std::string> RefuseOverwrite(const Options& options);

}  // namespace cli
}  // namespace harnox
