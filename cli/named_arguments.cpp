/*
 * Checks name=value arguments from the command line against a host function's parameter list
 * before anything is called, and turns every problem into a UsageError. It parses the function's
 * parameter spec, then for each named argument finds the parameter of that name. Unknown or
 * repeated names are rejected, and the text must parse as the parameter's type.
 */
#include "cli/named_arguments.h"

#include <set>

#include "cli/command_line.h"
#include "host/parameters.h"
#include "host/text_values.h"

namespace harnox {
namespace cli {

void CheckNamedArguments(const host::Function& function,
                         const std::vector<std::pair<std::string, std::string>>& named) {
    std::vector<host::Parameter> parameters;
    try {
        // An error in the function's own parameter spec is reported as a usage error too.
        parameters = host::ParseParameters(function.name, function.params);
    } catch (const host::BindError& error) {
        throw UsageError(error.what());
    }
    std::set<std::string> seen;
    for (const auto& [name, text] : named) {
        const host::Parameter* parameter = nullptr;
        // The loop does not stop at a match, so the last parameter of that name wins. Unnamed
        // parameters never match.
        for (const host::Parameter& p : parameters)
            if (!p.name.empty() && p.name == name) parameter = &p;
        if (!parameter) throw UsageError(function.name + " has no argument '" + name + "'");
        // The duplicate check comes after the lookup, so an unknown name is reported as unknown
        // even when it is repeated.
        if (!seen.insert(name).second) throw UsageError("'" + name + "' is given twice");
        bool readable = false;
        // For string parameters any text is accepted. A type letter not listed here leaves
        // readable false, so an argument of such a type is always rejected. For bools the message
        // also says which words are allowed.
        switch (parameter->type) {
            case 'i':
                readable = host::ParseInt32(text).has_value();
                break;
            case 'b':
                readable = host::ParseBool(text).has_value();
                break;
            case 'f':
                readable = host::ParseDecimal(text).has_value();
                break;
            case 's':
                readable = true;
                break;
            default:
                break;
        }
        if (!readable) {
            throw UsageError("'" + name + "' expects " + host::TypeName(parameter->type) +
                             (parameter->type == 'b' ? " (true or false)" : "") + ", got \"" +
                             text + "\"");
        }
    }
}

}  // namespace cli
}  // namespace harnox
