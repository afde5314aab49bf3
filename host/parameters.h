// The parameter strings of registered functions: "c[span]i[tol]i" is a
// required clip followed by two optional named ints.
#pragma once

#include <string>
#include <vector>

namespace harnox {
namespace host {

struct Parameter {
    std::string name;  // empty for a positional-only parameter
    char type;         // c, i, b, f or s
    bool optional;
};

// Throws BindError naming function for a string it cannot read or that
// names two parameters alike.
std::vector<Parameter> ParseParameters(const std::string& function, const std::string& params);

// "clip", "int", "bool", "float" or "string".
const char* TypeName(char type);

}  // namespace host
}  // namespace harnox
