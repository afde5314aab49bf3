// What a stream's header says about its clip, and the frame memory that
// readers fill and writers drain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "cli/streams/frame_properties.h"
#include "cli/streams/pixel_format.h"

namespace harnox {
namespace cli {

enum class Container { Y4M, PPM, PAM };
// How the stream says its frames were scanned. TopFirst and BottomFirst are
// interlaced; Mixed varies from frame to frame; Unknown says nothing.
enum class FieldOrder { Progressive, TopFirst, BottomFirst, Mixed, Unknown };

struct StreamInfo {
    Container container = Container::Y4M;
    PixelFormat format = PixelFormat::YV12;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t fpsNumerator = 25;
    std::uint32_t fpsDenominator = 1;
    FieldOrder fieldOrder = FieldOrder::Progressive;
    // The PNM images' maxval, written back unchanged.
    std::uint32_t maxval = 255;
    // The Y4M header line without its '\n', written back unchanged.
    std::string y4mHeader;
    // Bytes of one frame in the stream, its own header included; with the
    // bytes before the first frame it tells a regular file's frame count.
    std::uint64_t bytesPerFrame = 0;
    std::uint64_t leadingBytes = 0;
};

// Sizes that a header may declare. A frame beyond maxFrameBytes is refused
// before any frame memory exists.
struct FrameLimits {
    std::int32_t maxDimension = 1 << 15;
    std::uint64_t maxFrameBytes = std::uint64_t{1} << 30;
};

// One plane of a frame: row 0 first in memory, rows pitch bytes apart.
template <typename Byte>
struct PlaneMemory {
    Byte* data = nullptr;
    std::ptrdiff_t pitch = 0;
};

// A frame as the frame server lays it out, its planes in the order of the
// format's table entry (Y, U, V, A; G, B, R, A; or the one packed plane).
// Packed RGB frames are bottom-up (row 0 is the picture's bottom row) with
// samples blue, green, red (, alpha).
template <typename Byte>
struct FrameMemory {
    static constexpr int kMaxPlanes = 4;
    PlaneMemory<Byte> planes[kMaxPlanes];
    // The frame's properties, read into and written from here when set.
    std::conditional_t<std::is_const<Byte>::value, const FrameProperties, FrameProperties>*
        properties = nullptr;
};

using FrameIn = FrameMemory<std::uint8_t>;
using FrameOut = FrameMemory<const std::uint8_t>;

// A fault in a stream's contents. frame is the 0-based number of the frame it
// concerns, or -1 for the stream header.
class StreamFault : public std::runtime_error {
public:
    StreamFault(std::int64_t frame, const std::string& message)
        : std::runtime_error(message), frame_(frame) {}
    std::int64_t Frame() const { return frame_; }

private:
    std::int64_t frame_;
};

// Checks declared sizes in 64 bits before anything is allocated; throws a
// header StreamFault naming what is wrong. Returns the frame's bytes in the
// stream (samples only).
std::uint64_t CheckFrameSize(std::int64_t width, std::int64_t height, PixelFormat format,
                             const FrameLimits& limits);

// Text of the frame number as messages show it.
std::string FrameLabel(std::int64_t frame);

}  // namespace cli
}  // namespace harnox
