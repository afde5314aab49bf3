/*
 * Checks named arguments written as text against a function's parsed parameters and turns each
 * into a typed AVSValue. It uses the strict readers of text_values. FromText picks the reader by
 * the parameter's type letter and returns an undefined value for text it cannot read.
 * ReadTextArguments stops at the first argument that fails and throws TextArgumentError, whose
 * TextFault tells callers which check failed. The values come out in the input order.
 */
#include "host/text_arguments.h"

#include <set>

#include "host/text_values.h"

namespace harnox {
namespace host {
namespace {

// The value of text for a parameter of type, or an undefined value.
AVSValue FromText(char type, const std::string& text) {
    // 'c' falls through to the undefined value, but ReadTextArguments rejects clip parameters
    // before it calls this function.
    switch (type) {
        case 'i':
            if (auto v = ParseInt32(text)) return AVSValue(*v);
            break;
        case 'b':
            if (auto v = ParseBool(text)) return AVSValue(*v);
            break;
        case 'f':
            if (auto v = ParseDouble(text)) return AVSValue(*v);
            break;
        // Any text, including an empty one, is a string value, so an 's' parameter is never
        // unreadable.
        case 's': return AVSValue(text);
        default: break;
    }
    return AVSValue();
}

}  // namespace

NamedValues ReadTextArguments(const std::string& function, const std::vector<Parameter>& params,
                              const NamedTexts& named) {
    NamedValues values;
    values.reserve(named.size());
    std::set<std::string> seen;
    for (const auto& [name, text] : named) {
        const Parameter* p = FindParameter(params, name);
        if (!p) {
            // The type is 0 because no parameter was found.
            throw TextArgumentError(
                TextFault::kUnknownName, name, text, 0,
                function + ": unknown argument '" + name + "'" + ValidNames(params));
        }
        // By the declared name, so that span and SPAN count as one.
        if (!seen.insert(p->name).second) {
            throw TextArgumentError(TextFault::kGivenTwice, name, text, p->type,
                                    function + ": argument '" + name + "' given twice");
        }
        if (p->type == 'c') {
            throw TextArgumentError(TextFault::kNotText, name, text, p->type,
                                    function + ": argument '" + name + "' is a " +
                                        TypeName(p->type) + " and cannot be given as text");
        }
        AVSValue value = FromText(p->type, text);
        if (!value.Defined()) {
            throw TextArgumentError(TextFault::kUnreadable, name, text, p->type,
                                    function + ": argument '" + name + "' expects " +
                                        TypeName(p->type) + ", got \"" + text + "\"");
        }
        // The name is kept as the caller wrote it: ("SPAN", "5") against [span]i gives ("SPAN",
        // 5).
        values.emplace_back(name, std::move(value));
    }
    return values;
}

}  // namespace host
}  // namespace harnox
