// One component of a picture moved between an FFmpeg frame and a host frame:
// samples a fixed step apart in a row, of one or two bytes, possibly held in
// the high bits of their word (p010) or big-endian, on either side. Every
// layout that is not bit-packed is a few of these.
#pragma once

#include <cstddef>
#include <cstdint>

namespace harnox {
namespace media {

struct LaneSide {
    std::uint8_t* data;
    std::ptrdiff_t pitch;  // negative walks a bottom-up frame
    std::ptrdiff_t step;   // bytes from one sample to the next in a row
};

struct SampleFormat {
    int bytes;       // 1 or 2
    int shift;       // bits below the sample in its word, in FFmpeg's frame only
    bool bigEndian;  // FFmpeg's frame only; the host's samples are little-endian
};

// width x height samples from an FFmpeg frame into a host frame: shifted
// down to the low bits and made little-endian.
void LaneToHost(const LaneSide& from, SampleFormat format, const LaneSide& to, std::size_t width,
                std::size_t height);

// The way back: a host frame's samples into an FFmpeg frame.
void LaneFromHost(const LaneSide& from, SampleFormat format, const LaneSide& to,
                  std::size_t width, std::size_t height);

// Every sample of a host lane set to value (a plane the stream does not
// carry: neutral chroma beside grey, opaque alpha).
void FillLane(const LaneSide& to, int bytes, std::uint16_t value, std::size_t width,
              std::size_t height);

}  // namespace media
}  // namespace harnox
