// Samples between PNM's order (channels interleaved, two-byte samples
// big-endian, the top row first) and the host's planes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cli/streams/byte_stream.h"
#include "cli/streams/stream_info.h"

namespace harnox {
namespace cli {

// The PNM channels of a format in stream order (grey, alpha; red, green,
// blue, alpha), and the frame's plane that each goes to when planar.
struct PnmChannels {
    explicit PnmChannels(PixelFormat format);
    int count = 0;
    int plane[4] = {};
};

// Spreads interleaved rows over the planes, top row first.
void SplitPnmRows(const std::uint8_t* in, std::size_t width, std::size_t height,
                  const PnmChannels& channels, int sampleBytes, const FrameIn& to);
// Interleaves the planes into rows, top row first.
void JoinPnmRows(const FrameOut& from, const PnmChannels& channels, int sampleBytes,
                 std::size_t width, std::size_t height, std::uint8_t* out);
// Swaps the bytes of each two-byte sample of rows bytes wide, in place.
void SwapSampleBytes(std::uint8_t* rows, std::ptrdiff_t pitch, std::size_t bytes,
                     std::size_t height);

// The first sample above maxval in rows of stream samples (channels
// interleaved), as row and column of the picture; false if none.
bool FindAboveMaxval(const PlaneRows<const std::uint8_t>& rows, int channels, int sampleBytes,
                     std::uint32_t maxval, std::size_t& row, std::size_t& column);

}  // namespace cli
}  // namespace harnox
