/*
 * Checks NAME=VALUE words by running the binding's own parameter parsing and text reading, then
 * rewords the binding's errors as UsageError.
 */
#include "cli/command/named_arguments.h"

#include "cli/command/command_line.h"
#include "cli/streams/header_text.h"
#include "host/parameters.h"
#include "host/text_arguments.h"

namespace harnox {
namespace cli {
namespace {

// The binding's fault in the command's words.
std::string Describe(const host::Function& function, const std::vector<host::Parameter>& params,
                     const host::TextArgumentError& error) {
    // The name comes from the user's command line, so it is escaped before it reaches the
    // terminal.
    const std::string name = EscapeControls(error.name);
    switch (error.fault) {
        case host::TextFault::kUnknownName:
            return function.name + " has no argument '" + name + "'" + host::ValidNames(params);
        case host::TextFault::kGivenTwice:
            return "'" + name + "' is given twice";
        // Both of these faults fall through to the shared message about the expected type, below.
        case host::TextFault::kNotText:
        case host::TextFault::kUnreadable:
            break;
    }
    // For a boolean parameter (type 'b'), the message adds the two words it accepts.
    return "'" + name + "' expects " + host::TypeName(error.type) +
           (error.type == 'b' ? " (true or false)" : "") + ", got \"" +
           EscapeControls(error.text) + "\"";
}

}  // namespace

void CheckNamedArguments(const host::Function& function,
                         const std::vector<std::pair<std::string, std::string>>& named) {
    // params is declared outside the try so that Describe can list the valid names. If
    // ParseParameters itself throws, params is still empty.
    std::vector<host::Parameter> params;
    try {
        params = host::ParseParameters(function.name, function.params);
        host::ReadTextArguments(function.name, params, named);
    } catch (const host::TextArgumentError& error) {
        throw UsageError(Describe(function, params, error));
    } catch (const host::BindError& error) {
        // Any other binding error keeps its own text, escaped, including one raised for a
        // malformed parameter string.
        throw UsageError(EscapeControls(error.what()));
    }
}

}  // namespace cli
}  // namespace harnox
