/*
 * Strict readers for int, bool and double text; each returns nullopt unless the whole text is the
 * value. The number readers use std::from_chars, which skips no whitespace and takes no '+'.
 * SkipPlus therefore drops a single leading '+' first. ParseBool uses SameName so that case does
 * not matter.
 */
#include "host/text_values.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include "host/parameters.h"

namespace harnox {
namespace host {
namespace {

// from_chars takes a leading '-' but no '+'; a '+' is accepted only before a
// digit or a point, so "+-1" stays malformed.
const char* SkipPlus(const std::string& text) {
    const char* begin = text.data();
    // A lone "+" is left in place and then fails; "+5" starts at '5'.
    if (text.size() >= 2 && text[0] == '+' && text[1] != '-' && text[1] != '+') ++begin;
    return begin;
}

}  // namespace

std::optional<int> ParseInt32(const std::string& text) {
    const char* begin = SkipPlus(text);
    const char* end = text.data() + text.size();
    std::int32_t value = 0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, 10);
    // ptr != end rejects trailing text such as "12x". ec rejects values out of range, such as
    // "2147483648". begin == end rejects an empty text.
    if (ec != std::errc() || ptr != end || begin == end) return std::nullopt;
    return value;
}

std::optional<bool> ParseBool(const std::string& text) {
    if (SameName(text, "true")) return true;
    if (SameName(text, "false")) return false;
    return std::nullopt;
}

std::optional<double> ParseDouble(const std::string& text) {
    for (const char c : text) {
        const bool allowed = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' ||
                             c == 'e' || c == 'E';
        if (!allowed) return std::nullopt;  // no inf, nan or hexadecimal
    }
    const char* begin = SkipPlus(text);
    const char* end = text.data() + text.size();
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(begin, end, value, std::chars_format::general);
    // Overflowing text such as "1e999" is rejected through ec.
    if (ec != std::errc() || ptr != end || begin == end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

}  // namespace host
}  // namespace harnox
