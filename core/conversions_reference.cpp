// The conversions' plain loops, one byte at a time: the ground truth that
// every vector version must match byte for byte.
#include <cstddef>

#include "core/conversions.h"

namespace harnox {
namespace {

std::ptrdiff_t Row(std::ptrdiff_t pitch, std::int32_t r) { return pitch * r; }

}  // namespace

void PackYuy2Reference(const std::uint8_t* y, std::ptrdiff_t yPitch, const std::uint8_t* u,
                       const std::uint8_t* v, std::ptrdiff_t chromaPitch, std::uint8_t* dst,
                       std::ptrdiff_t dstPitch, std::int32_t width, std::int32_t height) {
    for (std::int32_t r = 0; r < height; ++r) {
        const std::uint8_t* yRow = y + Row(yPitch, r);
        const std::uint8_t* uRow = u + Row(chromaPitch, r);
        const std::uint8_t* vRow = v + Row(chromaPitch, r);
        std::uint8_t* out = dst + Row(dstPitch, r);
        for (std::ptrdiff_t x = 0; x < width / 2; ++x) {
            out[4 * x] = yRow[2 * x];
            out[4 * x + 1] = uRow[x];
            out[4 * x + 2] = yRow[2 * x + 1];
            out[4 * x + 3] = vRow[x];
        }
    }
}

void UnpackYuy2Reference(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::uint8_t* y,
                         std::ptrdiff_t yPitch, std::uint8_t* u, std::uint8_t* v,
                         std::ptrdiff_t chromaPitch, std::int32_t width, std::int32_t height) {
    for (std::int32_t r = 0; r < height; ++r) {
        const std::uint8_t* in = src + Row(srcPitch, r);
        std::uint8_t* yRow = y + Row(yPitch, r);
        std::uint8_t* uRow = u + Row(chromaPitch, r);
        std::uint8_t* vRow = v + Row(chromaPitch, r);
        for (std::ptrdiff_t x = 0; x < width / 2; ++x) {
            yRow[2 * x] = in[4 * x];
            uRow[x] = in[4 * x + 1];
            yRow[2 * x + 1] = in[4 * x + 2];
            vRow[x] = in[4 * x + 3];
        }
    }
}

void SwapRedBlueReference(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::uint8_t* dst,
                          std::ptrdiff_t dstPitch, std::int32_t bytesPerPixel,
                          std::int32_t width, std::int32_t height) {
    for (std::int32_t r = 0; r < height; ++r) {
        const std::uint8_t* in = src + Row(srcPitch, r);
        std::uint8_t* out = dst + Row(dstPitch, r);
        for (std::ptrdiff_t x = 0; x < width; ++x) {
            const std::ptrdiff_t at = x * bytesPerPixel;
            // Read before writing: src may be dst.
            const std::uint8_t first = in[at], third = in[at + 2];
            out[at] = third;
            out[at + 1] = in[at + 1];
            out[at + 2] = first;
            if (bytesPerPixel == 4) out[at + 3] = in[at + 3];
        }
    }
}

void CopyChannelReference(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::uint8_t* dst,
                          std::ptrdiff_t dstPitch, std::int32_t sampleStep, std::int32_t width,
                          std::int32_t height) {
    for (std::int32_t r = 0; r < height; ++r) {
        const std::uint8_t* in = src + Row(srcPitch, r);
        std::uint8_t* out = dst + Row(dstPitch, r);
        for (std::ptrdiff_t x = 0; x < width; ++x) out[x * sampleStep] = in[x * sampleStep];
    }
}

}  // namespace harnox
