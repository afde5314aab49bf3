#include "cli/media/frame_orientation.h"

namespace harnox {
namespace media {
namespace {

using cli::PixelFormat;

bool Planar(PixelFormat format) { return format == PixelFormat::YV12 || format == PixelFormat::I420; }

std::int32_t SampleBytes(PixelFormat format) {
    switch (format) {
    case PixelFormat::RGB24: return 3;
    case PixelFormat::RGB32: return 4;
    case PixelFormat::YUY2: return 2;
    default: return 1;
    }
}

std::int32_t Half(std::int32_t size) { return (size + 1) / 2; }

std::size_t Bytes(std::int32_t width, std::int32_t height, std::int32_t sampleBytes) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
           static_cast<std::size_t>(sampleBytes);
}

// RGB host frames are stored bottom row first: seen from their last row
// with the pitch reversed they are top-down like every other plane, so a
// turn means the same for all formats.
template <typename Byte>
Byte* TopRow(Byte* first, std::ptrdiff_t pitch, std::int32_t height, bool bottomUp) {
    return bottomUp ? first + static_cast<std::ptrdiff_t>(height - 1) * pitch : first;
}

}  // namespace

bool CanOrient(PixelFormat format, PlaneOrientation orientation) {
    return format != PixelFormat::YUY2 || orientation.Identity();
}

std::size_t OrientedFrameBytes(PixelFormat format, std::int32_t width, std::int32_t height) {
    std::size_t bytes = Bytes(width, height, SampleBytes(format));
    if (Planar(format)) bytes += 2 * Bytes(Half(width), Half(height), 1);
    return bytes;
}

cli::FrameOut OrientFrame(const cli::FrameOut& from, PixelFormat format, std::int32_t width,
                          std::int32_t height, PlaneOrientation orientation, std::uint8_t* to) {
    const std::int32_t sample = SampleBytes(format);
    const std::int32_t outWidth = orientation.transpose ? height : width;
    const std::int32_t outHeight = orientation.transpose ? width : height;
    const bool bottomUp = format == PixelFormat::RGB24 || format == PixelFormat::RGB32;
    const std::ptrdiff_t outPitch = static_cast<std::ptrdiff_t>(outWidth) * sample;

    cli::FrameOut turned;
    turned.properties = from.properties;
    turned.main = to;
    turned.pitch = outPitch;
    const std::ptrdiff_t up = bottomUp ? -1 : 1;
    OrientPlane(TopRow(from.main, from.pitch, height, bottomUp), up * from.pitch, width, height, sample,
                orientation, TopRow(to, outPitch, outHeight, bottomUp), up * outPitch);
    if (!Planar(format)) return turned;

    const std::int32_t chromaWidth = Half(width), chromaHeight = Half(height);
    const std::ptrdiff_t outChromaPitch = orientation.transpose ? chromaHeight : chromaWidth;
    std::uint8_t* u = to + Bytes(outWidth, outHeight, sample);
    std::uint8_t* v = u + Bytes(chromaWidth, chromaHeight, 1);
    OrientPlane(from.u, from.chromaPitch, chromaWidth, chromaHeight, 1, orientation, u, outChromaPitch);
    OrientPlane(from.v, from.chromaPitch, chromaWidth, chromaHeight, 1, orientation, v, outChromaPitch);
    turned.u = u;
    turned.v = v;
    turned.chromaPitch = outChromaPitch;
    return turned;
}

}  // namespace media
}  // namespace harnox
