// Reading a frame's samples by channel, whatever its layout: what the tuning
// server needs to draw a frame and to count the samples the filter changed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/streams/pixel_format.h"
#include "cli/streams/stream_info.h"

namespace harnox {
namespace tune {

// Where one channel's samples lie in a frame: a plane, and within a pixel of
// a packed plane, the sample's place and the pixels' stride in samples.
struct ChannelPlace {
    std::string name;   // Y, U, V, B, G or R
    int filterChannel;  // 0, 1, 2 as the filter's arguments number them
    int plane;
    int shiftX;
    int shiftY;
    int offset;  // samples before the channel's first one in a row
    int stride;  // samples from one of its samples to the next in a row
    int columns; // the channel's samples per row
    int rows;
    bool bottomUp;  // row 0 in memory is the picture's bottom row
};

// The channels the filter works on, in the order of its arguments (Y, U, V;
// B, G, R for RGB; Y for grey), for a frame of width x height.
std::vector<ChannelPlace> FilteredChannels(cli::PixelFormat format, std::int32_t width,
                                           std::int32_t height);

// Sample i of a row (counted in samples) in the frame's own depth.
inline std::uint32_t SampleAt(const std::uint8_t* row, int sampleBytes, std::ptrdiff_t i) {
    if (sampleBytes == 1) return row[i];
    const std::uint8_t* at = row + 2 * i;
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8;
}

// The memory row that holds the channel's row r, counted from the picture's top.
inline const std::uint8_t* ChannelRow(const cli::FrameOut& frame, const ChannelPlace& c, int r) {
    const cli::PlaneMemory<const std::uint8_t>& plane = frame.planes[c.plane];
    const int memoryRow = c.bottomUp ? c.rows - 1 - r : r;
    return plane.data + static_cast<std::ptrdiff_t>(memoryRow) * plane.pitch;
}

}  // namespace tune
}  // namespace harnox
