// The filter's arguments as the command passes them: what the chosen
// strength sets, with each parameter the user names taken from the user.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace harnox {
namespace cli {

using NamedArguments = std::vector<std::pair<std::string, std::string>>;

// The strength's values (by kFilterStrengths; strength must be one of its
// names) for every parameter that named leaves out, then named as it stands.
// Names match whatever their case, as the module's arguments do.
NamedArguments StrengthArguments(const std::string& strength, const NamedArguments& named);

// "span 5, tol 8": what a strength sets, for --help.
std::string StrengthSettings(const std::string& strength);

}  // namespace cli
}  // namespace harnox
