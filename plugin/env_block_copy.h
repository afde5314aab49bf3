// The frame processing's block copy, done by the host's BitBlt.
#pragma once

#include "core/process_frame.h"
#include "host/interface.h"

// Adapts the host environment's BitBlt to the core's BlockCopy interface, so the core's frame
// processing copies blocks through the host.
class EnvBlockCopy final : public harnox::BlockCopy {
public:
    explicit EnvBlockCopy(IScriptEnvironment* env) : env_(env) {}

    void operator()(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                    std::int32_t srcPitch, std::int32_t rowSize,
                    std::int32_t rows) const override {
        env_->BitBlt(dst, dstPitch, src, srcPitch, rowSize, rows);
    }

private:
    // Not owned. GetFrame makes a new copier for each call, so the pointer never outlives that
    // call's environment.
    IScriptEnvironment* env_;
};
