// The runtime's own errors. Errors that a module raises through ThrowError
// stay AvisynthError and pass through the runtime unchanged.
#pragma once

#include <stdexcept>
#include <string>

#include "host/interface.h"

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

// A frame the runtime cannot make or wrap (NewVideoFrame, WrapFrame). It is
// an AvisynthError, so a module passes it on like any error the host raises,
// and its callers can still tell it from what a module raised itself.
class RuntimeError : public AvisynthError {
public:
    using AvisynthError::AvisynthError;
};

}  // namespace host
}  // namespace harnox
