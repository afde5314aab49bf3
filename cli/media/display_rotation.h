// A video stream's display matrix: how a player turns or mirrors the stored
// pictures to show them. Containers of the mp4 family keep it; the others
// lose it, and then the pictures themselves are turned before encoding, as
// ffmpeg does by default.
#pragma once

#include <cstdint>
#include <optional>

#include "cli/media/ffmpeg.h"
#include "core/plane_orientation.h"

namespace harnox {
namespace media {

// The stream's display matrix (nine 16.16 and 2.30 numbers), or null.
const std::int32_t* DisplayMatrixOf(const AVStream& stream);

// How to turn stored pictures so that they show as matrix says; nothing for
// a turn by other than a multiple of 90 degrees.
std::optional<PlaneOrientation> OrientationOf(const std::int32_t* matrix);

// Whether the container's muxer writes a display matrix for players.
bool KeepsDisplayMatrix(const AVOutputFormat& container);

}  // namespace media
}  // namespace harnox
