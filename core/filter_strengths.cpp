/*
 * Finds a strength preset by exact, case-sensitive name and returns null when none matches.
 */
#include "core/filter_strengths.h"

namespace harnox {

const FilterStrength* FindStrength(std::string_view name) {
    for (const FilterStrength& strength : kFilterStrengths)
        if (name == strength.name) return &strength;
    return nullptr;
}

}  // namespace harnox
