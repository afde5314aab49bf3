/*
 * Checks a header's declared frame size before any frame memory exists, and words frame numbers
 * for messages. CheckFrameSize throws a header StreamFault (frame -1) for the first failing rule:
 * a non-positive side, then a side above the limit, then a byte total above the limit.
 */
#include "cli/streams/stream_info.h"

namespace harnox {
namespace cli {

std::uint64_t CheckFrameSize(std::int64_t width, std::int64_t height, PixelFormat format,
                             const FrameLimits& limits) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width <= 0 || height <= 0) {
        throw StreamFault(
            -1, "the header declares a frame of " + size + "; width and height must be positive");
    }
    if (width > limits.maxDimension || height > limits.maxDimension) {
        throw StreamFault(-1, "the header declares a frame of " + size +
                                  "; width and height may be at most " +
                                  std::to_string(limits.maxDimension));
    }
    // Both sides are at most 2^15 here, so the products fit easily in 64 bits.
    std::uint64_t bytes = 0;
    // The total sums each plane's stream row bytes times its stream height. A packed format
    // contributes its single plane this way.
    for (int p = 0; p < format.PlaneCount(); ++p) {
        // Filler planes have no bytes in the stream, so they add nothing to the total.
        if (format.Plane(p).filler) continue;
        // The stream rounds the sizes of subsampled planes up.
        bytes += format.RowBytes(format.StreamPlaneWidth(p, static_cast<std::size_t>(width))) *
                 format.StreamPlaneHeight(p, static_cast<std::size_t>(height));
    }
    // This check runs last, after the 2^15 cap has kept the sum small enough to compare exactly.
    if (bytes > limits.maxFrameBytes) {
        throw StreamFault(-1, "the header declares a frame of " + size + " (" +
                                  std::to_string(bytes) + " bytes), more than the " +
                                  std::to_string(limits.maxFrameBytes) +
                                  " bytes a frame may take here");
    }
    return bytes;
}

// For example, FrameLabel(3) gives "frame 3 (0-based)".
std::string FrameLabel(std::int64_t frame) {
    return "frame " + std::to_string(frame) + " (0-based)";
}

}  // namespace cli
}  // namespace harnox
