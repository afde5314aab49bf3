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

// At most maxChars of text with anything unprintable escaped, for quoting
// damaged input in a message.
std::string Quote(const std::string& text, std::size_t maxChars = 24);

}  // namespace cli
}  // namespace harnox
