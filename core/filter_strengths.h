// The filter's strengths: named sets of parameter values, one table for every
// way in (the command's --strength, and any other front end that offers the
// same presets). Values were chosen by bench/strengths.py on clean sources
// with added noise; light is the module's own defaults, so what a script
// gets with no arguments is what light gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/filter_parameters.h"

namespace harnox {

// One parameter a strength sets, by its name in kFilterParameters.
struct StrengthValue {
    const char* parameter;
    std::int32_t value;
};

constexpr std::size_t kMostStrengthValues = 6;

// A parameter a strength leaves out takes its default, or follows its
// leader as the parameter table says.
struct FilterStrength {
    const char* name;
    const char* description;  // one line
    std::size_t count;
    StrengthValue values[kMostStrengthValues];
};

inline constexpr FilterStrength kFilterStrengths[] = {
    {"light", "the module's own defaults: faint noise, fine detail kept",
     2,
     {{"span", DefaultOf(ParameterKind::Window)}, {"tol", DefaultOf(ParameterKind::Tolerance)}}},
    {"medium", "moderate noise or grain",
     2,
     {{"span", 5}, {"tol", 8}}},
    {"strong", "heavy noise; softens fine detail of cleaner video",
     2,
     {{"span", 5}, {"tol", 10}}},
};

constexpr std::size_t kStrengthCount = sizeof(kFilterStrengths) / sizeof(kFilterStrengths[0]);

// The strength called name (exact case), or null.
const FilterStrength* FindStrength(std::string_view name);

namespace strengths_detail {

constexpr bool SameName(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

// Every value names a number parameter and lies in its kind's range; a
// window's fit to the frame is the module's check, as for any argument.
constexpr bool ValuesAreParameters() {
    for (const FilterStrength& s : kFilterStrengths) {
        if (s.count > kMostStrengthValues) return false;
        for (std::size_t i = 0; i < s.count; ++i) {
            // By index: a compared pointer is no constant under the sanitizers.
            std::size_t found = kParameterCount;
            for (std::size_t p = 0; p < kParameterCount; ++p)
                if (SameName(kFilterParameters[p].name, s.values[i].parameter)) found = p;
            if (found == kParameterCount) return false;
            const ParameterKindRow& kind = KindRow(kFilterParameters[found].kind);
            if (kind.kind == ParameterKind::Switch) return false;
            if (s.values[i].value < kind.least) return false;
            const std::int32_t value = s.values[i].value;
            if (kind.kind == ParameterKind::Tolerance && value > kind.most) return false;
            if (kind.kind == ParameterKind::Window && s.values[i].value % 2 == 0) return false;
        }
    }
    return true;
}

}  // namespace strengths_detail

static_assert(strengths_detail::ValuesAreParameters(),
              "each strength sets number parameters of the table, within their ranges");

}  // namespace harnox
