// The command's options, one row each: the parser reads words by this table
// and --help lists it, so a new option is a row here and a field in Options.
#pragma once

#include <string>
#include <vector>

#include "cli/command/options.h"

namespace harnox {
namespace cli {

struct OptionRow {
    const char* name;       // "--threads"
    const char* shortName;  // "-q", or nullptr
    const char* argument;   // what the value is called in --help ("N"), or nullptr for a switch
    const char* help;       // one line, or several separated by '\n'
    // Stores the value (empty for a switch) in options; throws UsageError
    // for a value it cannot take. A repeatable option appends.
    void (*apply)(const std::string& value, Options& options);
};

const std::vector<OptionRow>& OptionTable();

}  // namespace cli
}  // namespace harnox
