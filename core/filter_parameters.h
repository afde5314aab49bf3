// The filter's parameters in one table: name, type, default, range, the
// channel each governs and the message its check raises. The module's
// parameter string, its argument defaults and its checks, and the command's
// help and window hints are all read from here, so a parameter is added in
// this file alone (and wherever its value is used).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace harnox {

// What a parameter is: the rules of its range, its type and its help follow
// from this.
enum class ParameterKind { Window, Tolerance, Switch };

// One kind's facts. A Window is odd, at least least, and at most the smaller
// frame side divided by sideDivisor; a Tolerance lies in least .. most; a
// Switch is true or false.
struct ParameterKindRow {
    ParameterKind kind;
    char typeLetter;     // in the host's parameter string: 'i' int, 'b' bool
    const char* value;   // what NAME=VALUE takes, as help shows it
    std::int32_t fallback;  // the default of a parameter that follows no other
    std::int32_t least;
    std::int32_t most;
    std::int32_t sideDivisor;
    // The help text; "{least}", "{most}" and "{divisor}" stand for the numbers
    // above, a newline for a break to the help's next line.
    const char* help;
};

inline constexpr ParameterKindRow kParameterKinds[] = {
    {ParameterKind::Window, 'i', "N", 9, 5, 0, 8,
     "odd window length, {least} to 1/{divisor} of the smaller frame\nside"},
    {ParameterKind::Tolerance, 'i', "N", 2, 1, 10, 0, "tolerance {least} to {most}"},
    {ParameterKind::Switch, 'b', "B", 1, 0, 1, 0,
     "true or false: filter the Y/U/V channels, or blue,\ngreen, red of RGB"},
};

constexpr const ParameterKindRow& KindRow(ParameterKind kind) {
    return kParameterKinds[static_cast<int>(kind)];
}

static_assert(static_cast<int>(ParameterKind::Switch) == 2 &&
                  sizeof(kParameterKinds) / sizeof(kParameterKinds[0]) == 3,
              "kParameterKinds has one row per kind, in the enum's order");

// A kind's help with "{least}", "{most}" and "{divisor}" replaced by its
// numbers; its line breaks kept.
std::string KindHelpText(const ParameterKindRow& kind);

constexpr std::int32_t DefaultOf(ParameterKind kind) { return KindRow(kind).fallback; }

// The resolved arguments of one filter, checked once and then kept unchanged.
// Channel 0 is Y (the first byte of an RGB pixel), 1 is U (the second), 2 is
// V (the third). A setting that is not per channel joins as a field of its own.
struct Settings {
    std::int32_t span = DefaultOf(ParameterKind::Window);
    std::int32_t tol = DefaultOf(ParameterKind::Tolerance);
    bool ry = DefaultOf(ParameterKind::Switch) != 0;
    bool gu = DefaultOf(ParameterKind::Switch) != 0;
    bool bv = DefaultOf(ParameterKind::Switch) != 0;
    std::int32_t uspan = DefaultOf(ParameterKind::Window);
    std::int32_t utol = DefaultOf(ParameterKind::Tolerance);
    std::int32_t vspan = DefaultOf(ParameterKind::Window);
    std::int32_t vtol = DefaultOf(ParameterKind::Tolerance);
};

// One named argument. Its default is the resolved value of the parameter at
// index follows (an earlier row) when that is 0 or more, else its kind's
// fallback. The checks test the parameters in table order; a Switch has no
// check of its own (see kNoChannelMessage).
struct FilterParameter {
    const char* name;
    ParameterKind kind;
    int channel;
    int follows;
    std::int32_t Settings::*number; // Window and Tolerance
    bool Settings::*flag;           // Switch
    const char* message;            // raised when the value is out of range
};

inline constexpr FilterParameter kFilterParameters[] = {
    {"span", ParameterKind::Window, 0, -1, &Settings::span, nullptr,
     "Harnox:span must be an odd number  between 5 and 1/8 of smaller frame dimension"},
    {"tol", ParameterKind::Tolerance, 0, -1, &Settings::tol, nullptr,
     "Harnox:tol value should be between 1 and 10 "},
    {"ry", ParameterKind::Switch, 0, -1, nullptr, &Settings::ry, nullptr},
    {"gu", ParameterKind::Switch, 1, -1, nullptr, &Settings::gu, nullptr},
    {"bv", ParameterKind::Switch, 2, -1, nullptr, &Settings::bv, nullptr},
    {"uspan", ParameterKind::Window, 1, 0, &Settings::uspan, nullptr,
     "Harnox:uspan must be an odd number  between 5 and 1/8 of smaller frame dimension"},
    {"utol", ParameterKind::Tolerance, 1, 1, &Settings::utol, nullptr,
     "Harnox:utol value should be between 1 and 10"},
    {"vspan", ParameterKind::Window, 2, 0, &Settings::vspan, nullptr,
     "Harnox:vspan must be an odd number  between 5 and 1/8 of smaller frame dimension"},
    {"vtol", ParameterKind::Tolerance, 2, 1, &Settings::vtol, nullptr,
     "Harnox:vtol value should be between 1 and 10"},
};

constexpr std::size_t kParameterCount = sizeof(kFilterParameters) / sizeof(kFilterParameters[0]);

// The clip's own checks, before any parameter's.
inline constexpr char kPixelTypeMessage[] = "Harnox: This color format is not  supported";
inline constexpr char kFrameSizeMessage[] = "Harnox: The frame dimension must be atleast 32 X 32";
constexpr std::int32_t kSmallestSide = 32;
// The last check: every Switch off leaves nothing to filter.
inline constexpr char kNoChannelMessage[] = "Harnox:At least one of ry, gu, bv must be true";

// The host's parameter string: a required clip, then each parameter as
// "[name]" and its kind's type letter.
constexpr std::size_t ParameterStringLength() {
    std::size_t length = 1;
    for (const FilterParameter& p : kFilterParameters) {
        std::size_t name = 0;
        while (p.name[name]) ++name;
        length += name + 3;
    }
    return length;
}

struct ParameterString {
    char text[ParameterStringLength() + 1];
};

constexpr ParameterString MakeParameterString() {
    ParameterString s{};
    std::size_t at = 0;
    s.text[at++] = 'c';
    for (const FilterParameter& p : kFilterParameters) {
        s.text[at++] = '[';
        for (const char* c = p.name; *c; ++c) s.text[at++] = *c;
        s.text[at++] = ']';
        s.text[at++] = KindRow(p.kind).typeLetter;
    }
    s.text[at] = '\0';
    return s;
}

// Whether a window of span samples is allowed on a frame of width x height.
constexpr bool WindowFits(std::int32_t span, std::int32_t width, std::int32_t height) {
    const ParameterKindRow& w = KindRow(ParameterKind::Window);
    return span >= w.least && span <= width / w.sideDivisor && span <= height / w.sideDivisor &&
           (span & 1) != 0;
}

// The allowed windows on a frame of width x height: the odd spans from
// smallest to largest; none when largest < smallest.
struct WindowRange {
    std::int32_t smallest;
    std::int32_t largest;
};

WindowRange AllowedWindows(std::int32_t width, std::int32_t height);

// The clip's facts that the checks read.
struct ClipShape {
    std::int32_t pixelType;
    std::int32_t width;
    std::int32_t height;
};

// The values a caller gave, one per row of kFilterParameters in table order
// (a Switch as 0 or 1); an empty one takes the parameter's default.
using GivenValues = std::array<std::optional<std::int32_t>, kParameterCount>;

// The settings the given values make once every empty one has its default.
Settings ResolveSettings(const GivenValues& given);

// The message of the first check that fails, in the fixed order (pixel type,
// frame size, each parameter in table order, the switches); null when every
// check passes.
const char* FirstFailedCheck(const ClipShape& clip, const Settings& settings);

// The same checks but the pixel type's, for callers that tell the samples'
// type apart themselves; the frame is width x height.
const char* FirstFailedCheck(std::int32_t width, std::int32_t height, const Settings& settings);

}  // namespace harnox
