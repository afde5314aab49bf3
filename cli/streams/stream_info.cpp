#include "cli/streams/stream_info.h"

namespace harnox {
namespace cli {

const char* FormatName(PixelFormat format) {
    switch (format) {
        case PixelFormat::YV12:
            return "YV12";
        case PixelFormat::I420:
            return "I420";
        case PixelFormat::YUY2:
            return "YUY2";
        case PixelFormat::RGB24:
            return "RGB24";
        case PixelFormat::RGB32:
            return "RGB32";
    }
    return "?";
}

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
    const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    std::uint64_t bytes = 0;
    switch (format) {
        case PixelFormat::YV12:
        case PixelFormat::I420:
            // The stream rounds the halves of an odd size up.
            bytes = pixels + 2 * static_cast<std::uint64_t>((width + 1) / 2) *
                                 static_cast<std::uint64_t>((height + 1) / 2);
            break;
        case PixelFormat::YUY2:
            bytes = 2 * pixels;
            break;
        case PixelFormat::RGB24:
            bytes = 3 * pixels;
            break;
        case PixelFormat::RGB32:
            bytes = 4 * pixels;
            break;
    }
    if (bytes > limits.maxFrameBytes) {
        throw StreamFault(-1, "the header declares a frame of " + size + " (" +
                                  std::to_string(bytes) + " bytes), more than the " +
                                  std::to_string(limits.maxFrameBytes) +
                                  " bytes a frame may take here");
    }
    return bytes;
}

std::string FrameLabel(std::int64_t frame) {
    return "frame " + std::to_string(frame) + " (0-based)";
}

}  // namespace cli
}  // namespace harnox
