/*
 * Turns a named strength into filter arguments in which each parameter the user names replaces the
 * strength's value for it, and lists a strength's settings as text. Both functions look the
 * strength up by name and throw std::logic_error when no strength has it.
 */
#include "cli/command/strength_arguments.h"

#include <algorithm>
#include <stdexcept>

#include "core/filter_strengths.h"
#include "host/parameters.h"

namespace harnox {
namespace cli {
namespace {

const FilterStrength& Strength(const std::string& name) {
    const FilterStrength* strength = FindStrength(name);
    if (!strength) throw std::logic_error("no strength " + name);
    return *strength;
}

}  // namespace

NamedArguments StrengthArguments(const std::string& strength, const NamedArguments& named) {
    const FilterStrength& s = Strength(strength);
    NamedArguments arguments;
    for (std::size_t i = 0; i < s.count; ++i) {
        const std::string parameter = s.values[i].parameter;
        // host::SameName decides the match, so the user's spelling of a name overrides whatever
        // its case.
        const bool overridden = std::any_of(named.begin(), named.end(), [&](const auto& given) {
            return host::SameName(given.first, parameter);
        });
        if (!overridden) arguments.emplace_back(parameter, std::to_string(s.values[i].value));
    }
    // The user's arguments follow the strength's in the order given, duplicates included.
    arguments.insert(arguments.end(), named.begin(), named.end());
    return arguments;
}

std::string StrengthSettings(const std::string& strength) {
    const FilterStrength& s = Strength(strength);
    std::string text;
    for (std::size_t i = 0; i < s.count; ++i) {
        text += (i == 0 ? "" : ", ") + std::string(s.values[i].parameter) + " " +
                std::to_string(s.values[i].value);
    }
    return text;
}

}  // namespace cli
}  // namespace harnox
