// A line that follows the module's refusal of a window length with what the
// clip at hand allows, since the module's own message names only the rule.
#pragma once

#include <optional>
#include <string>

namespace harnox {
namespace cli {

// "harnox: a 64x64 clip allows span 5 or 7" for a message about span, uspan
// or vspan, or about a frame too small for any window; nothing for others.
// With field, width x height is one field of an interlaced clip, which is
// what the module filters then, and the hint says so.
std::optional<std::string> SpanHint(const std::string& moduleMessage, int width, int height,
                                    bool field = false);

}  // namespace cli
}  // namespace harnox
