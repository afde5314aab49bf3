// Small text helpers for stream headers and the messages about them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace harnox {
namespace cli {

// A decimal integer with an optional sign and nothing else. Values beyond
// the 64-bit range saturate, so size checks refuse them as too large.
std::optional<std::int64_t> ParseInt64(const std::string& text);

// At most maxChars of text in double quotes with anything unprintable, a
// quote or a backslash escaped (a newline as \n, the rest as \xNN), for
// quoting damaged input in a message.
std::string Quote(const std::string& text, std::size_t maxChars = 24);

// A name for a message (a path, a name or value the user gave): as it is
// when it is printable with no blank, quote or backslash, so that ordinary
// names read plainly; otherwise quoted whole, escaped as Quote escapes.
std::string QuoteName(const std::string& name);

// Text from elsewhere (a library's log or error, the system's) for a
// message: readable as it is, but with control characters escaped as Quote
// escapes them, so that none reaches the terminal.
std::string EscapeControls(const std::string& text);
bool HasControls(const std::string& text);

}  // namespace cli
}  // namespace harnox
