// Checks the user's NAME=VALUE words against the script function's parameter
// string before any stream is touched, so that a mistyped argument is a usage
// error whatever the input holds. The check is the binding's own
// (host/text_arguments.h); only the messages are the command's.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/runtime.h"

namespace harnox {
namespace cli {

// Throws UsageError for a name the function doesn't declare, a value its type
// can't read, a clip parameter, or a name given twice.
void CheckNamedArguments(const host::Function& function,
                         const std::vector<std::pair<std::string, std::string>>& named);

}  // namespace cli
}  // namespace harnox
