// The arguments of a Harnox call after defaults, and the checks they must
// pass before a filter is made; both follow core/filter_parameters.h.
#pragma once

#include "core/filter_parameters.h"
#include "host/interface.h"

struct HarnoxArguments {
    VideoInfo vi;  // of the input clip
    harnox::Settings settings;
};

// Reads the ten values of a call in parameter order; an argument that does
// not have its declared type counts as omitted and takes its default.
HarnoxArguments ResolveHarnoxArguments(const AVSValue& args, const VideoInfo& vi);

// The message of the first check that fails, in the fixed order; null when
// every check passes.
const char* FirstFailedCheck(const HarnoxArguments& a);
