// The clip that a script call of Harnox returns: frames of its child with the
// selective mean filter applied to the chosen channels.
#pragma once

#include <cstdint>
#include <memory>

#include "core/process_frame.h"
#include "host/interface.h"

class HarnoxFilter final : public GenericVideoFilter {
public:
    // The settings must already be checked (CreateHarnox does). Raises a
    // "Harnox: " error through env when scratch cannot be allocated; the
    // child reference is then released again.
    HarnoxFilter(PClip _child, const harnox::Settings& settings, IScriptEnvironment* env);

    // Calls must not overlap: every call works in the one scratch buffer.
    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;

private:
    const harnox::Settings settings;
    // Freed before the base releases the child.
    std::unique_ptr<std::uint8_t[]> scratch;
    // The line kernel and the conversions for this CPU, chosen once for the
    // filter's life.
    const harnox::FilterLinesFn kernel;
    const harnox::FilterWideLinesFn wideKernel;
    const harnox::Conversions conversions;
};
