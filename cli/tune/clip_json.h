// The JSON answers of the tuning server: the clip with its parameter table,
// strengths and starting values, and the shares of replaced samples.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/filter_parameters.h"
#include "cli/tune/tune_interface.h"

namespace harnox {
namespace tune {

// Every parameter's value (a switch as 0 or 1) in the table's order, when
// the module is given these arguments: the named ones as they read, the
// others their defaults or the parameter they follow.
std::array<std::int32_t, kParameterCount> ResolvedValues(const NamedValues& arguments);

std::string ClipJson(const ClipFacts& facts);

// {"frame": N, "channels": [{"name": "Y", "replaced": 0.42}, ...]}
std::string StatsJson(std::int64_t frame, const std::vector<std::string>& names,
                      const std::vector<double>& shares);

}  // namespace tune
}  // namespace harnox
