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
        switch (info.format) {
            case cli::PixelFormat::YV12:
            case cli::PixelFormat::I420:
                main_.resize(w * h);
                u_.resize(w / 2 * (h / 2));
                v_.resize(w / 2 * (h / 2));
                pitch_ = w;
                chromaPitch_ = w / 2;
                break;
            case cli::PixelFormat::YUY2:
                pitch_ = 2 * w;
                break;
            case cli::PixelFormat::RGB24:
                pitch_ = 3 * w;
                break;
            case cli::PixelFormat::RGB32:
                pitch_ = 4 * w;
                break;
        }
        if (main_.empty()) main_.resize(pitch_ * h);
    }
    cli::FrameIn In() {
        return {main_.data(), static_cast<std::ptrdiff_t>(pitch_), u_.data(), v_.data(),
                static_cast<std::ptrdiff_t>(chromaPitch_)};
    }
    cli::FrameOut Out() const {
        return {main_.data(), static_cast<std::ptrdiff_t>(pitch_), u_.data(), v_.data(),
                static_cast<std::ptrdiff_t>(chromaPitch_)};
    }

private:
    std::vector<std::uint8_t> main_, u_, v_;
    std::size_t pitch_ = 0, chromaPitch_ = 0;
};

}  // namespace harnox::fuzz
