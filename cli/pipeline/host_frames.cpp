/*
 * Turns a stream's description into the host's clip properties, and gives a host frame's plane
 * addresses and pitches, writable or readable, in the order the pixel format lists its planes.
 */
#include "cli/pipeline/host_frames.h"

namespace harnox {
namespace cli {
namespace {

// The host's id of a plane; 0 addresses a packed frame's only plane.
int PlaneId(PlaneRole role) {
    // Indexed by the PlaneRole's integer value, so this order has to follow the enum's order.
    static constexpr int kIds[] = {PLANAR_Y, PLANAR_U, PLANAR_V, PLANAR_A,
                                   PLANAR_G, PLANAR_B, PLANAR_R, 0};
    return kIds[static_cast<int>(role)];
}

template <typename Byte, typename Address>
FrameMemory<Byte> Planes(const PVideoFrame& frame, PixelFormat format, const Address& address) {
    FrameMemory<Byte> memory;
    for (int p = 0; p < format.PlaneCount(); ++p) {
        const int id = PlaneId(format.Plane(p).role);
        memory.planes[p] = {address(id), frame->GetPitch(id)};
    }
    return memory;
}

}  // namespace

VideoInfo VideoInfoFor(const StreamInfo& info, int frameCount) {
    VideoInfo vi;
    vi.width = info.width;
    vi.height = info.height;
    vi.fps_numerator = info.fpsNumerator;
    vi.fps_denominator = info.fpsDenominator;
    vi.num_frames = frameCount;
    vi.pixel_type = info.format.HostPixelType();
    return vi;
}

FrameIn WritableMemory(const PVideoFrame& frame, PixelFormat format) {
    // Addresses come from GetWritePtr, so the frame should be held only once, as one fresh from
    // NewVideoFrame is.
    return Planes<std::uint8_t>(frame, format, [&](int id) { return frame->GetWritePtr(id); });
}

FrameOut ReadableMemory(const PVideoFrame& frame, PixelFormat format) {
    return Planes<const std::uint8_t>(frame, format, [&](int id) { return frame->GetReadPtr(id); });
}

}  // namespace cli
}  // namespace harnox
