#include "cli/command/span_hint.h"

#include <algorithm>

namespace harnox {
namespace cli {
namespace {

constexpr int kSmallestSpan = 5;
constexpr int kSideToSpan = 8;  // a span may be at most 1/8 of the smaller side

// The name of the window argument a module message is about, if any. A frame
// below the module's minimum size allows no window either.
std::optional<std::string> SpanArgument(const std::string& message) {
    if (message.find("frame dimension must be") != std::string::npos) return "span";
    const std::size_t at = message.find("span must be");
    if (at == std::string::npos) return std::nullopt;
    const bool prefixed = at > 0 && (message[at - 1] == 'u' || message[at - 1] == 'v');
    return prefixed ? message.substr(at - 1, 5) : "span";
}

// "an 80x72 clip", "a 64x64 clip": the article as the width is spoken.
const char* Article(int width) {
    const std::string digits = std::to_string(width);
    const bool eleven = digits.compare(0, 2, "11") == 0 || digits.compare(0, 2, "18") == 0;
    return digits[0] == '8' || (eleven && (digits.size() == 2 || digits.size() == 5)) ? "an" : "a";
}

// What a smaller side of side pixels allows of the window argument name.
std::string Allowed(const std::string& name, int side) {
    const int limit = side / kSideToSpan;
    const int largest = limit % 2 == 0 ? limit - 1 : limit;
    const std::string smallest = std::to_string(kSmallestSpan);
    if (largest < kSmallestSpan) {
        return "no " + name + " (" + name + " " + smallest + " needs at least " +
               std::to_string(kSmallestSpan * kSideToSpan) + " pixels on each side)";
    }
    const int count = (largest - kSmallestSpan) / 2 + 1;
    if (count == 1) return name + " " + smallest + " only";
    if (count > 4) {
        return "any odd " + name + " from " + smallest + " to " + std::to_string(largest);
    }
    std::string allowed = name + " " + smallest;
    for (int span = kSmallestSpan + 2; span < largest; span += 2)
        allowed += ", " + std::to_string(span);
    return allowed + " or " + std::to_string(largest);
}

}  // namespace

std::optional<std::string> SpanHint(const std::string& moduleMessage, int width, int height,
                                    bool field) {
    const std::optional<std::string> name = SpanArgument(moduleMessage);
    if (!name) return std::nullopt;
    const std::string size = std::string(Article(width)) + " " + std::to_string(width) + "x" +
                             std::to_string(height) + (field ? " field" : " clip");
    const std::string why =
        field ? " (each field is filtered on its own; --fields off filters whole frames)" : "";
    return "harnox: " + size + " allows " + Allowed(*name, std::min(width, height)) + why;
}

}  // namespace cli
}  // namespace harnox
