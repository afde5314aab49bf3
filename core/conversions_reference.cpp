// The conversions' plain loops, row after row, one byte at a time: the
// ground truth that every vector version must match byte for byte.
#include <cstddef>

#include "core/conversion_rows.h"
#include "core/conversions.h"

namespace harnox {
namespace {

// The product is taken at ptrdiff_t width, so a negative pitch gives a negative offset. For
// example, pitch -1920 at row 3 gives -5760, which walks the rows upward.
std::ptrdiff_t Row(std::ptrdiff_t pitch, std::int32_t r) { return pitch * r; }

}  // namespace

// U and V advance by chromaPitch on every row, so there is one chroma row per luma row. With width
// 5 there are 2 pairs, and the fifth pixel is left alone.
void PackYuy2Reference(const std::uint8_t* y, std::ptrdiff_t yPitch, const std::uint8_t* u,
                       const std::uint8_t* v, std::ptrdiff_t chromaPitch, std::uint8_t* dst,
                       std::ptrdiff_t dstPitch, std::int32_t width, std::int32_t height) {
    for (std::int32_t r = 0; r < height; ++r)
        PackPairs(y + Row(yPitch, r), u + Row(chromaPitch, r), v + Row(chromaPitch, r),
                  dst + Row(dstPitch, r), 0, width / 2);
}

// This mirrors the packing loop: width / 2 pairs per row, each chroma row stepping once per luma
// row.
void UnpackYuy2Reference(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::uint8_t* y,
                         std::ptrdiff_t yPitch, std::uint8_t* u, std::uint8_t* v,
                         std::ptrdiff_t chromaPitch, std::int32_t width, std::int32_t height) {
    for (std::int32_t r = 0; r < height; ++r)
        UnpackPairs(src + Row(srcPitch, r), y + Row(yPitch, r), u + Row(chromaPitch, r),
                    v + Row(chromaPitch, r), 0, width / 2);
}

// In-place use works because SwapPixels reads the first and third bytes before it writes either
// one.
void SwapRedBlueReference(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::uint8_t* dst,
                          std::ptrdiff_t dstPitch, std::int32_t bytesPerPixel,
                          std::int32_t width, std::int32_t height) {
    for (std::int32_t r = 0; r < height; ++r)
        SwapPixels(src + Row(srcPitch, r), dst + Row(dstPitch, r), bytesPerPixel, 0, width);
}

// Only the first three bytes of each pixel are copied, so a fourth byte is skipped by stepping
// bytesPerPixel.
void SplitRgbReference(const std::uint8_t* src, std::ptrdiff_t srcPitch,
                       std::int32_t bytesPerPixel, std::uint8_t* first, std::uint8_t* second,
                       std::uint8_t* third, std::ptrdiff_t planePitch, std::int32_t width,
                       std::int32_t height) {
    for (std::int32_t r = 0; r < height; ++r)
        SplitPixels(src + Row(srcPitch, r), bytesPerPixel, first + Row(planePitch, r),
                    second + Row(planePitch, r), third + Row(planePitch, r), 0, width);
}

// With 3 bytes per pixel, fourth is passed as nullptr. MergePixels reads fourth only when
// bytesPerPixel is 4, so the null pointer is never dereferenced.
void MergeRgbReference(const std::uint8_t* first, const std::uint8_t* second,
                       const std::uint8_t* third, std::ptrdiff_t planePitch,
                       const std::uint8_t* fourth, std::ptrdiff_t fourthPitch, std::uint8_t* dst,
                       std::ptrdiff_t dstPitch, std::int32_t bytesPerPixel, std::int32_t width,
                       std::int32_t height) {
    for (std::int32_t r = 0; r < height; ++r)
        MergePixels(first + Row(planePitch, r), second + Row(planePitch, r),
                    third + Row(planePitch, r),
                    bytesPerPixel == 4 ? fourth + Row(fourthPitch, r) : nullptr,
                    dst + Row(dstPitch, r), bytesPerPixel, 0, width);
}

}  // namespace harnox
