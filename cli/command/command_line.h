// The command line: harnox [OPTIONS] INPUT OUTPUT [NAME=VALUE]...
#pragma once

#include <string>
#include <vector>

#include "cli/command/options.h"

namespace harnox {
namespace cli {

// Throws UsageError for anything that is not the form above. Options may
// stand anywhere before "--"; after it every word is an operand.
Options ParseCommandLine(const std::vector<std::string>& words);

std::string HelpText();

}  // namespace cli
}  // namespace harnox
