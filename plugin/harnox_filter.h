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
    HarnoxFilter(PClip _child, int span, int tol, bool ry, bool gu, bool bv, int uspan, int utol,
                 int vspan, int vtol, IScriptEnvironment* env);

    // Calls must not overlap: every call works in the one scratch buffer.
    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;

private:
    harnox::Settings CurrentSettings() const;

    const std::int32_t span;
    const std::int32_t tol;
    const bool ry;
    const bool gu;
    const bool bv;
    const std::int32_t uspan;
    const std::int32_t utol;
    const std::int32_t vspan;
    const std::int32_t vtol;
    // Freed before the base releases the child.
    std::unique_ptr<std::uint8_t[]> scratch;
    // The line kernel and the conversions for this CPU, chosen once for the
    // filter's life.
    const harnox::FilterLinesFn kernel;
    const harnox::Conversions conversions;
};
