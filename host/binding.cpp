// Binding a call's arguments to a registered function's parameter string.
#include <string>

#include "host/parameters.h"
#include "host/script_environment.h"
#include "host/text_arguments.h"

namespace harnox {
namespace host {
namespace {

// A named parameter is described by its name; an unnamed one by its 1-based position and type
// name, so index 0 of type 'c' becomes "argument 1 (" plus TypeName('c') plus ")".
std::string Describe(const Parameter& p, std::size_t index) {
    if (!p.name.empty()) return "argument '" + p.name + "'";
    return "argument " + std::to_string(index + 1) + " (" + TypeName(p.type) + ")";
}

bool HasType(const AVSValue& value, char type) {
    switch (type) {
        case 'c': return value.IsClip();
        case 'i': return value.IsInt();
        case 'b': return value.IsBool();
        // In AVSValue an int also counts as a float, so an int given for an 'f' parameter passes
        // this check and is converted in Invoke.
        case 'f': return value.IsFloat();
        case 's': return value.IsString();
        default: return false;
    }
}

std::size_t FindNamed(const std::vector<Parameter>& params, const std::string& function,
                      const std::string& name) {
    const Parameter* p = FindParameter(params, name);
    if (!p) throw BindError(function + ": unknown argument '" + name + "'" + ValidNames(params));
    // The index comes from the pointer's distance into params, so FindParameter's result must
    // point into that same vector.
    return static_cast<std::size_t>(p - params.data());
}

const Function& Require(const ScriptEnvironment& env, const std::string& name) {
    const Function* f = env.FindFunction(name);
    if (!f) throw BindError("unknown function '" + name + "'");
    return *f;
}

}  // namespace

AVSValue ScriptEnvironment::Invoke(const std::string& name,
                                   const std::vector<AVSValue>& positional,
                                   const std::vector<std::pair<std::string, AVSValue>>& named) {
    const Function& f = Require(*this, name);
    const std::vector<Parameter> params = ParseParameters(name, f.params);
    // Fewer positional values than parameters is allowed, because named values or optional
    // parameters can fill the rest.
    if (positional.size() > params.size())
        throw BindError(name + ": too many arguments (" + std::to_string(positional.size()) +
                        " given, at most " + std::to_string(params.size()) + ")");

    std::vector<AVSValue> values(params.size());
    std::vector<bool> given(params.size(), false);
    for (std::size_t i = 0; i < positional.size(); ++i) {
        values[i] = positional[i];
        given[i] = true;
    }
    for (const auto& [argName, value] : named) {
        const std::size_t i = FindNamed(params, name, argName);
        // A positional value also marks its slot as given, so naming a parameter that already has
        // a positional value throws. This holds even when the positional value is undefined.
        if (given[i]) throw BindError(name + ": argument '" + argName + "' given twice");
        values[i] = value;
        given[i] = true;
    }
    for (std::size_t i = 0; i < params.size(); ++i) {
        const Parameter& p = params[i];
        // Absence is judged by Defined() rather than by given, so an explicitly passed undefined
        // value counts as omitted.
        if (!values[i].Defined()) {
            if (!p.optional) throw BindError(name + ": missing required " + Describe(p, i));
            continue;
        }
        if (!HasType(values[i], p.type))
            throw BindError(name + ": " + Describe(p, i) + " must be " + TypeName(p.type));
        // Re-storing the value as a float means an int given for an 'f' parameter reaches the
        // function as a float, not as an int.
        if (p.type == 'f') values[i] = AVSValue(values[i].AsFloat());
    }
    // The function receives one array with one slot per parameter, in the parameter string's
    // order, and omitted optional slots stay undefined.
    return f.apply(AVSValue(std::move(values)), f.userData, this);
}

AVSValue ScriptEnvironment::InvokeWithText(
    const std::string& name, const std::vector<AVSValue>& positional,
    const std::vector<std::pair<std::string, std::string>>& namedText) {
    const Function& f = Require(*this, name);
    // The parameter string is parsed here so that ReadTextArguments can convert each word by its
    // parameter's type. Invoke then parses it again itself, so a bad parameter string throws
    // BindError before any word is read.
    const std::vector<Parameter> params = ParseParameters(name, f.params);
    return Invoke(name, positional, ReadTextArguments(name, params, namedText));
}

}  // namespace host
}  // namespace harnox
