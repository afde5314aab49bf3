#include "cli/command/span_hint.h"

#include "core/filter_parameters.h"

namespace harnox {
namespace cli {
namespace {

// The window argument a module message refuses, by the table's own
// messages. A frame below the module's minimum size allows no window either.
const FilterParameter* RefusedWindow(const std::string& message) {
    const FilterParameter* first = nullptr;
    for (const FilterParameter& p : kFilterParameters) {
        if (p.kind != ParameterKind::Window) continue;
        if (!first) first = &p;
        if (message == p.message) return &p;
    }
    return message == kFrameSizeMessage ? first : nullptr;
}

// "an 80x72 clip", "a 64x64 clip": the article as the width is spoken.
const char* Article(int width) {
    const std::string digits = std::to_string(width);
    const bool eleven = digits.compare(0, 2, "11") == 0 || digits.compare(0, 2, "18") == 0;
    return digits[0] == '8' || (eleven && (digits.size() == 2 || digits.size() == 5)) ? "an" : "a";
}

// What width x height allows of the window argument name.
std::string Allowed(const std::string& name, int width, int height) {
    const WindowRange range = AllowedWindows(width, height);
    const std::string smallest = std::to_string(range.smallest);
    if (range.largest < range.smallest) {
        const int least = range.smallest * KindRow(ParameterKind::Window).sideDivisor;
        return "no " + name + " (" + name + " " + smallest + " needs at least " +
               std::to_string(least) + " pixels on each side)";
    }
    const int count = (range.largest - range.smallest) / 2 + 1;
    if (count == 1) return name + " " + smallest + " only";
    if (count > 4) {
        return "any odd " + name + " from " + smallest + " to " + std::to_string(range.largest);
    }
    std::string allowed = name + " " + smallest;
    for (int span = range.smallest + 2; span < range.largest; span += 2)
        allowed += ", " + std::to_string(span);
    return allowed + " or " + std::to_string(range.largest);
}

}  // namespace

std::optional<std::string> SpanHint(const std::string& moduleMessage, int width, int height,
                                    bool field) {
    const FilterParameter* window = RefusedWindow(moduleMessage);
    if (!window) return std::nullopt;
    const std::string size = std::string(Article(width)) + " " + std::to_string(width) + "x" +
                             std::to_string(height) + (field ? " field" : " clip");
    const std::string why =
        field ? " (each field is filtered on its own; --fields off filters whole frames)" : "";
    return "harnox: " + size + " allows " + Allowed(window->name, width, height) + why;
}

}  // namespace cli
}  // namespace harnox
