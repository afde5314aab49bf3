#include "plugin/frame_geometry.h"

#include <cstdint>

#include "core/pixel_type.h"

bool HasClipGeometry(const VideoFrame& frame, const VideoInfo& vi) {
    const std::int64_t rowSize =
        static_cast<std::int64_t>(vi.width) * harnox::pixel::BytesPerPixel(vi.pixel_type);
    if (frame.GetRowSize() != rowSize || frame.GetHeight() != vi.height) return false;
    if (!harnox::pixel::IsPlanar420(vi.pixel_type)) return true;
    for (const int plane : {PLANAR_U, PLANAR_V}) {
        if (frame.GetRowSize(plane) != rowSize / 2 || frame.GetHeight(plane) != vi.height / 2)
            return false;
    }
    return true;
}
