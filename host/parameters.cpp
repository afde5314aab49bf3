/*
 * Turns a registered function's parameter string into Parameter records and looks names up in
 * them, comparing ASCII letters without regard to case. ParseParameters reads the string once,
 * left to right. Each parameter is an optional bracketed name, which makes it optional, followed
 * by one type letter out of c, i, b, f and s. Repeated names are rejected while parsing, so
 * FindParameter, which returns the first match, finds the one parameter of a name. ValidNames and
 * TypeName give the text that error messages use.
 */
#include "host/parameters.h"

#include "host/errors.h"

namespace harnox {
namespace host {

namespace {

// ASCII only: the names and words compared are ASCII, and a locale must not
// change what a script means.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// The sizes are compared first because Lower maps one byte to one byte, so texts of different
// lengths never match.
bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

const Parameter* FindParameter(const std::vector<Parameter>& params, const std::string& name) {
    // Positional-only parameters have empty names and are skipped, so they are never found by
    // name.
    for (const Parameter& p : params)
        if (!p.name.empty() && SameName(p.name, name)) return &p;
    return nullptr;
}

std::string ValidNames(const std::vector<Parameter>& params) {
    std::string names;
    for (const Parameter& p : params)
        if (!p.name.empty()) names += (names.empty() ? "" : ", ") + p.name;
    // For "c[span]i[tol]i" this gives "; its arguments are span, tol".
    return names.empty() ? "; it takes no named arguments" : "; its arguments are " + names;
}

const char* TypeName(char type) {
    switch (type) {
        case 'c': return "clip";
        case 'i': return "int";
        case 'b': return "bool";
        case 'f': return "float";
        case 's': return "string";
        default: return "unknown";
    }
}

// For example, "c[span]i" gives {"", 'c', required} and then {"span", 'i', optional}, since the
// 'c' has no bracket in front of it.
std::vector<Parameter> ParseParameters(const std::string& function, const std::string& params) {
    std::vector<Parameter> result;
    std::size_t i = 0;
    auto fail = [&](const std::string& why) {
        throw BindError(function + ": cannot read parameter string \"" + params + "\": " + why);
    };
    while (i < params.size()) {
        Parameter p{"", '\0', false};
        if (params[i] == '[') {
            const std::size_t close = params.find(']', i);
            if (close == std::string::npos) fail("unclosed '['");
            p.name = params.substr(i + 1, close - i - 1);
            if (p.name.empty()) fail("empty name");
            // Callers look names up: the command's check and the binding must
            // not pick different parameters of one name.
            for (const Parameter& earlier : result)
                if (SameName(earlier.name, p.name)) fail("the name '" + p.name + "' appears twice");
            p.optional = true;
            i = close + 1;
        }
        // A bracketed name at the very end, as in "c[span]", has no type letter after it and fails
        // here.
        if (i >= params.size()) fail("name without a type");
        p.type = params[i++];
        if (std::string("cibfs").find(p.type) == std::string::npos)
            fail(std::string("unknown type '") + p.type + "'");
        result.push_back(std::move(p));
    }
    return result;
}

}  // namespace host
}  // namespace harnox
