// Named arguments written as text ("span=5"), checked against a function's
// parameters and read by the type of the parameter each names. The binding
// reads text through this, and the harnox command checks the user's words
// with it before any stream is touched, so the two cannot disagree about
// what is acceptable; each words its own message from the fault.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/errors.h"
#include "host/interface.h"
#include "host/parameters.h"

namespace harnox {
namespace host {

enum class TextFault {
    kUnknownName,  // the function has no parameter of that name
    kGivenTwice,   // an earlier argument has the same name
    kNotText,      // the parameter takes a clip, which no text gives
    kUnreadable,   // the text is no value of the parameter's type
};

// The binding's error for a named text, with what went wrong by parts.
class TextArgumentError : public BindError {
public:
    TextArgumentError(TextFault fault, std::string name, std::string text, char type,
                      const std::string& message)
        : BindError(message), fault(fault), name(std::move(name)), text(std::move(text)),
          type(type) {}

    TextFault fault;
    std::string name;
    std::string text;
    char type;  // the parameter's type; 0 for an unknown name
};

using NamedTexts = std::vector<std::pair<std::string, std::string>>;
using NamedValues = std::vector<std::pair<std::string, AVSValue>>;

// The values of named, in their order: i a decimal int32 with optional sign,
// b true or false in any case, f a finite decimal number, s the text itself.
// Names match the parameters' whatever their case (SameName).
// Each argument is checked in turn for its name, then for being given twice,
// then for its text; the first that fails throws TextArgumentError naming
// function.
NamedValues ReadTextArguments(const std::string& function, const std::vector<Parameter>& params,
                              const NamedTexts& named);

}  // namespace host
}  // namespace harnox
