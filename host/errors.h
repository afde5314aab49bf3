// The runtime's own errors. Errors that a module raises through ThrowError
// stay AvisynthError and pass through the runtime unchanged.
#pragma once

#include <stdexcept>
#include <string>

namespace harnox {
namespace host {

// A call that does not fit the function's parameter string.
class BindError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A module that cannot be opened or initialised.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace host
}  // namespace harnox
