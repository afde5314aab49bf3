#include "core/filter_channel.h"

#include <cstddef>

namespace harnox {

void FilterChannel(std::uint8_t* scratch, const std::uint8_t* srcBase, std::int32_t srcPitch,
                   std::uint8_t* dstBase, std::int32_t dstPitch, std::int32_t sampleStep,
                   std::int32_t width, std::int32_t height, std::int32_t span, std::int32_t tol,
                   FilterLinesFn kernel) {
    // Columns of the source become the rows of scratch (W samples, no gap)...
    kernel(scratch, width, 1, srcBase, srcPitch, sampleStep, height, width, span, tol);
    // ...and the rows of scratch are filtered into the destination.
    kernel(dstBase, sampleStep, dstPitch, scratch, 1, width, width, height, span, tol);
}

void CopyChannel(const std::uint8_t* srcBase, std::int32_t srcPitch, std::uint8_t* dstBase,
                 std::int32_t dstPitch, std::int32_t sampleStep, std::int32_t width,
                 std::int32_t height) {
    for (std::int32_t r = 0; r < height; ++r) {
        const std::uint8_t* s = srcBase + static_cast<std::ptrdiff_t>(r) * srcPitch;
        std::uint8_t* d = dstBase + static_cast<std::ptrdiff_t>(r) * dstPitch;
        for (std::int32_t i = 0; i < width; ++i) {
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) * sampleStep;
            d[at] = s[at];
        }
    }
}

}  // namespace harnox
