// The filter over the source clip as a run builds it for each worker, and as
// a tool that tries other arguments on the same frames builds it again: the
// module's function over the source, or over its fields one at a time with
// the fields woven back into frames afterwards.
#pragma once

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/runtime.h"

namespace harnox {
namespace cli {

// The function gave no clip, or one of another size or format.
class FilterChainError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the function filters: the source, or its fields. A chain is never
// shared, so each gets its own.
PClip FilterInput(const PClip& source, bool fields);

// The function called by name over input (from FilterInput) with the
// NAME=VALUE arguments, its fields woven into frames of frames when fields
// is set. Throws what the host throws for the arguments and the module
// (host::BindError, AvisynthError), and FilterChainError.
PClip MakeFilterChain(host::ScriptEnvironment& env, const char* function, const PClip& input,
                      bool fields, const VideoInfo& frames,
                      const std::vector<std::pair<std::string, std::string>>& arguments);

}  // namespace cli
}  // namespace harnox
