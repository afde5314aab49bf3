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
// names two parameters alike (by SameName).
std::vector<Parameter> ParseParameters(const std::string& function, const std::string& params);

// Argument names compare without regard to ASCII case, as the script
// language reads them: SPAN and span are one name.
bool SameName(const std::string& a, const std::string& b);

// The parameter of that name, or null.
const Parameter* FindParameter(const std::vector<Parameter>& params, const std::string& name);

// What an unknown name's message adds: "; its arguments are span, tol", the
// names as declared, or "; it takes no named arguments".
std::string ValidNames(const std::vector<Parameter>& params);

// "clip", "int", "bool", "float" or "string".
const char* TypeName(char type);

}  // namespace host
}  // namespace harnox
