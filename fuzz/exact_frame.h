// Frame memory whose planes are separate allocations of exactly their rows'
// bytes, so that any byte a reader stores outside them trips the address
// sanitizer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "cli/streams/stream_info.h"

namespace harnox::fuzz {

class ExactFrame {
public:
    explicit ExactFrame(const cli::StreamInfo& info) {
        const auto w = static_cast<std::size_t>(info.width);
        const auto h = static_cast<std::size_t>(info.height);
        const cli::PixelFormat format = info.format;
        for (int p = 0; p < format.PlaneCount(); ++p) {
            pitches_[p] = format.RowBytes(format.PlaneWidth(p, w));
            planes_[p].resize(pitches_[p] * format.PlaneHeight(p, h));
        }
    }
    cli::FrameIn In() {
        cli::FrameIn frame;
        for (int p = 0; p < cli::FrameIn::kMaxPlanes; ++p)
            frame.planes[p] = {planes_[p].data(), static_cast<std::ptrdiff_t>(pitches_[p])};
        return frame;
    }
    cli::FrameOut Out() const {
        cli::FrameOut frame;
        for (int p = 0; p < cli::FrameIn::kMaxPlanes; ++p)
            frame.planes[p] = {planes_[p].data(), static_cast<std::ptrdiff_t>(pitches_[p])};
        return frame;
    }

private:
    std::vector<std::uint8_t> planes_[cli::FrameIn::kMaxPlanes];
    std::size_t pitches_[cli::FrameIn::kMaxPlanes] = {};
};

}  // namespace harnox::fuzz
