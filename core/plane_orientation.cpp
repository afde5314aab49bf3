#include "core/plane_orientation.h"

#include <cstring>

namespace harnox {

void OrientPlane(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::int32_t width,
                 std::int32_t height, std::int32_t sampleBytes, PlaneOrientation orientation,
                 std::uint8_t* dst, std::ptrdiff_t dstPitch) {
    const std::int32_t outWidth = orientation.transpose ? height : width;
    const std::int32_t outHeight = orientation.transpose ? width : height;
    const auto bytes = static_cast<std::size_t>(sampleBytes);
    // Walking the source from the far end with negative steps turns each
    // flip into a plain copy.
    const std::uint8_t* origin = src;
    std::ptrdiff_t columnStep = sampleBytes;
    std::ptrdiff_t rowStep = srcPitch;
    if (orientation.flipX) {
        origin += static_cast<std::ptrdiff_t>(width - 1) * columnStep;
        columnStep = -columnStep;
    }
    if (orientation.flipY) {
        origin += static_cast<std::ptrdiff_t>(height - 1) * rowStep;
        rowStep = -rowStep;
    }
    // Along a written row the source moves by a column, or by a row when
    // transposed; from one written row to the next, the other way.
    const std::ptrdiff_t along = orientation.transpose ? rowStep : columnStep;
    const std::ptrdiff_t across = orientation.transpose ? columnStep : rowStep;
    for (std::int32_t y = 0; y < outHeight; ++y) {
        const std::uint8_t* from = origin + static_cast<std::ptrdiff_t>(y) * across;
        std::uint8_t* to = dst + static_cast<std::ptrdiff_t>(y) * dstPitch;
        if (along == sampleBytes) {
            std::memcpy(to, from, bytes * static_cast<std::size_t>(outWidth));
            continue;
        }
        for (std::int32_t x = 0; x < outWidth; ++x, from += along, to += sampleBytes)
            std::memcpy(to, from, bytes);
    }
}

}  // namespace harnox
