// A frame of any of the five formats in ordinary memory, with its planes at
// 64-byte aligned pitches as a host lays them, filled with one of two kinds
// of content, and the core's views of it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/process_frame.h"

namespace harnox::test {

enum class Content {
    kNoise,   // uniform random: few samples lie within tol of their mean
    kSmooth,  // slow gradients plus noise of +-2: most samples are replaced
};

// One frame with its planes at 64-byte aligned pitches, as a host lays them.
class Frame {
public:
    Frame(std::int32_t type, std::int32_t width, std::int32_t height, Content content);

    SourceView Source() const;
    DestinationView Destination();
    std::int32_t Type() const { return type_; }
    std::int32_t Width() const { return width_; }
    std::int32_t Height() const { return height_; }
    std::int32_t Pitch() const { return pitch_; }
    std::int32_t SampleStep() const;
    // Samples of all channels, the fourth byte of RGB32 excluded.
    std::int64_t ChannelSamples() const;
    // Bytes of pixels in all planes, row padding excluded.
    std::int64_t PixelBytes() const;
    const std::uint8_t* Main() const { return bytes_.data(); }
    std::uint8_t* Main() { return bytes_.data(); }

private:
    std::int32_t type_, width_, height_, pitch_, chromaPitch_ = 0;
    std::int64_t chromaOffset_ = 0;
    std::vector<std::uint8_t> bytes_;
};

}  // namespace harnox::test
