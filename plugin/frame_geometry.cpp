/*
 * Compares a frame's plane sizes with those the clip's VideoInfo implies. It checks the main
 * plane's row bytes and height, then both chroma planes at subsampled size, then the alpha plane
 * at full size.
 */
#include "plugin/frame_geometry.h"

#include <cstdint>

#include "core/pixel_type.h"

bool HasClipGeometry(const VideoFrame& frame, const VideoInfo& vi) {
    namespace pixel = harnox::pixel;
    const std::int32_t type = vi.pixel_type;
    // The product is taken in 64 bits, so a very wide clip cannot overflow before the comparison.
    const std::int64_t rowSize = static_cast<std::int64_t>(vi.width) * pixel::BytesPerPixel(type);
    if (frame.GetRowSize() != rowSize || frame.GetHeight() != vi.height) return false;
    if (pixel::HasChromaPlanes(type)) {
        const std::int64_t chromaRow =
            static_cast<std::int64_t>(vi.width >> pixel::ChromaShiftX(type)) *
            pixel::BytesPerSample(type);
        // For example, a height of 1080 with a vertical shift of 1 gives a chroma height of 540.
        const int chromaHeight = vi.height >> pixel::ChromaShiftY(type);
        for (const int plane : {PLANAR_U, PLANAR_V}) {
            if (frame.GetRowSize(plane) != chromaRow || frame.GetHeight(plane) != chromaHeight)
                return false;
        }
    }
    if (pixel::HasAlphaPlane(type) &&
        (frame.GetRowSize(PLANAR_A) != rowSize || frame.GetHeight(PLANAR_A) != vi.height))
        return false;
    return true;
}
