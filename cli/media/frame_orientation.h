// Host frames turned as a display matrix asks, into memory of their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cli/streams/stream_info.h"
#include "core/plane_orientation.h"

namespace harnox {
namespace media {

// Whether frames of format can be turned so without resampling: a turn by a
// quarter needs chroma subsampled alike across and down (4:2:0, 4:4:4), and
// YUY2's pixel pairs share their chroma along a row, so it takes no turn.
bool CanOrient(cli::PixelFormat format, PlaneOrientation orientation);

// The bytes a turned frame of width x height in format takes.
std::size_t OrientedFrameBytes(cli::PixelFormat format, std::int32_t width, std::int32_t height);

// Turns from (width x height, in format) into to, which has
// OrientedFrameBytes; the turned frame, whose properties are from's.
cli::FrameOut OrientFrame(const cli::FrameOut& from, cli::PixelFormat format, std::int32_t width,
                          std::int32_t height, PlaneOrientation orientation, std::uint8_t* to);

}  // namespace media
}  // namespace harnox
