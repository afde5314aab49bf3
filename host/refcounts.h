// Reads the reference counts that the interface keeps private, so that tests
// and diagnostics can check who holds what.
#pragma once

#include "host/interface.h"

namespace harnox {
namespace host {

struct Refcounts {
    static int Of(const IClip& clip) { return clip.refcnt_.load(std::memory_order_acquire); }
    static int Of(const VideoFrame& frame) {
        return frame.refcount_.load(std::memory_order_acquire);
    }
    static int Of(const VideoFrameBuffer& buffer) { return buffer.GetRefcount(); }
};

}  // namespace host
}  // namespace harnox
