#include "core/filter_channel.h"

#include "core/conversions.h"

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
    BestConversions().copyChannel(srcBase, srcPitch, dstBase, dstPitch, sampleStep, width, height);
}

}  // namespace harnox
