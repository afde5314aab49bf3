/*
 * Parses signed decimals and escapes text for messages about stream headers. Quote, QuoteName and
 * EscapeControls all escape through AppendEscaped, so a newline shows as \n and any other escaped
 * byte as \x with two hex digits.
 */
#include "cli/streams/header_text.h"

#include <cstdio>
#include <limits>

namespace harnox {
namespace cli {

std::optional<std::int64_t> ParseInt64(const std::string& text) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Empty text or a lone sign has no digits and yields nullopt.
    if (i == text.size()) return std::nullopt;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c < '0' || c > '9') return std::nullopt;
        int digit = c - '0';
        // Multiplying by ten would pass kMax exactly when value exceeds (kMax - digit) / 10; once
        // at kMax the test stays true, so further digits keep it there.
        value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
    }
    // Negating kMax cannot overflow, so a huge negative number such as "-99999999999999999999"
    // comes out as -kMax.
    return negative ? -value : value;
}

namespace {

// Bytes of 0x80 and above are not controls, so EscapeControls passes them through unchanged.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

void AppendEscaped(std::string& out, unsigned char c) {
    if (c == '\n') {
        out += "\\n";
        return;
    }
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
    out += escaped;
}

}  // namespace

std::string Quote(const std::string& text, std::size_t maxChars) {
    std::string quoted = "\"";
    for (std::size_t i = 0; i < text.size() && i < maxChars; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            quoted += static_cast<char>(c);
        } else {
            AppendEscaped(quoted, c);
        }
    }
    // For 30 bytes of text and the default 24, the result holds 24 characters, then "...", then
    // the closing quote.
    if (text.size() > maxChars) quoted += "...";
    return quoted + "\"";
}

std::string QuoteName(const std::string& name) {
    for (unsigned char c : name) {
        // Unlike Quote, a blank here also forces quoting, so a name with a space is quoted whole;
        // npos means nothing is cut.
        if (c <= 0x20 || c >= 0x7f || c == '"' || c == '\'' || c == '\\')
            return Quote(name, std::string::npos);
    }
    return name;
}

bool HasControls(const std::string& text) {
    for (unsigned char c : text) {
        if (IsControl(c)) return true;
    }
    return false;
}

std::string EscapeControls(const std::string& text) {
    std::string escaped;
    for (unsigned char c : text) {
        if (IsControl(c)) {
            AppendEscaped(escaped, c);
        } else {
            escaped += static_cast<char>(c);
        }
    }
    return escaped;
}

}  // namespace cli
}  // namespace harnox
