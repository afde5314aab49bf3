// Reading argument values written as text, strictly: the whole text must be
// the value, with nothing before or after it.
#pragma once

#include <optional>
#include <string>

namespace harnox {
namespace host {

// Decimal digits with an optional leading sign, within int32.
std::optional<int> ParseInt32(const std::string& text);
// "true" or "false" in any case, as the script language reads them.
std::optional<bool> ParseBool(const std::string& text);
// A finite decimal number with optional sign, fraction and exponent.
std::optional<double> ParseDouble(const std::string& text);

}  // namespace host
}  // namespace harnox
