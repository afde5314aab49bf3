#include "cli/media/frame_orientation.h"

namespace harnox {
namespace media {
namespace {

using cli::Layout;
using cli::PixelFormat;

// Bytes of one sample of a plane, or of one pixel of a packed plane.
std::int32_t UnitBytes(PixelFormat format) { return static_cast<std::int32_t>(format.RowBytes(1)); }

std::size_t PlaneBytes(PixelFormat format, int p, std::int32_t width, std::int32_t height) {
    return format.RowBytes(format.PlaneWidth(p, static_cast<std::size_t>(width))) *
           format.PlaneHeight(p, static_cast<std::size_t>(height));
}

// Packed RGB host frames are stored bottom row first: seen from their last
// row with the pitch reversed they are top-down like every other plane, so
// a turn means the same for all formats.
template <typename Byte>
Byte* TopRow(Byte* first, std::ptrdiff_t pitch, std::size_t height, bool bottomUp) {
    return bottomUp ? first + static_cast<std::ptrdiff_t>(height - 1) * pitch : first;
}

}  // namespace

bool CanOrient(PixelFormat format, PlaneOrientation orientation) {
    if (orientation.Identity()) return true;
    if (format.layout == Layout::YUY2) return false;
    if (!orientation.transpose) return true;
    for (int p = 0; p < format.PlaneCount(); ++p)
        if (format.Plane(p).shiftX != format.Plane(p).shiftY) return false;
    return true;
}

std::size_t OrientedFrameBytes(PixelFormat format, std::int32_t width, std::int32_t height) {
    std::size_t bytes = 0;
    for (int p = 0; p < format.PlaneCount(); ++p) bytes += PlaneBytes(format, p, width, height);
    return bytes;
}

cli::FrameOut OrientFrame(const cli::FrameOut& from, PixelFormat format, std::int32_t width,
                          std::int32_t height, PlaneOrientation orientation, std::uint8_t* to) {
    const std::int32_t unit = UnitBytes(format);
    const std::int32_t outWidth = orientation.transpose ? height : width;
    const std::int32_t outHeight = orientation.transpose ? width : height;
    const bool bottomUp = format.IsPacked() && format.IsRGB();
    const std::ptrdiff_t up = bottomUp ? -1 : 1;

    cli::FrameOut turned;
    turned.properties = from.properties;
    for (int p = 0; p < format.PlaneCount(); ++p) {
        const std::size_t w = format.PlaneWidth(p, static_cast<std::size_t>(width));
        const std::size_t h = format.PlaneHeight(p, static_cast<std::size_t>(height));
        const std::size_t outW = orientation.transpose ? h : w, outH = orientation.transpose ? w : h;
        const std::ptrdiff_t outPitch = static_cast<std::ptrdiff_t>(format.RowBytes(outW));
        const cli::PlaneMemory<const std::uint8_t>& in = from.planes[p];
        OrientPlane(TopRow(in.data, in.pitch, h, bottomUp), up * in.pitch,
                    static_cast<std::int32_t>(w), static_cast<std::int32_t>(h), unit, orientation,
                    TopRow(to, outPitch, outH, bottomUp), up * outPitch);
        turned.planes[p] = {to, outPitch};
        to += PlaneBytes(format, p, outWidth, outHeight);
    }
    return turned;
}

}  // namespace media
}  // namespace harnox
