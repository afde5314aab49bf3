// Pixel type flags as the frame server encodes them. The core tells formats
// apart by these bits only; it needs nothing else of the host.
#pragma once

#include <cstdint>

namespace harnox {
namespace pixel {

constexpr std::int32_t kBGR = 1 << 28;
constexpr std::int32_t kYUV = 1 << 29;
constexpr std::int32_t kInterleaved = 1 << 30;
constexpr std::int32_t kPlanar = static_cast<std::int32_t>(1u << 31);

constexpr std::int32_t kBGR24 = (1 << 0) | kBGR | kInterleaved;
constexpr std::int32_t kBGR32 = (1 << 1) | kBGR | kInterleaved;
constexpr std::int32_t kYUY2 = (1 << 2) | kYUV | kInterleaved;
constexpr std::int32_t kYV12 = (1 << 3) | kYUV | kPlanar;
constexpr std::int32_t kI420 = (1 << 4) | kYUV | kPlanar;

constexpr bool Has(std::int32_t type, std::int32_t flags) { return (type & flags) == flags; }
constexpr bool IsRGB(std::int32_t type) { return (type & kBGR) != 0; }
constexpr bool IsRGB32(std::int32_t type) { return Has(type, kBGR32); }
constexpr bool IsYUY2(std::int32_t type) { return Has(type, kYUY2); }
constexpr bool IsPlanar420(std::int32_t type) { return Has(type, kYV12) || Has(type, kI420); }

// Bytes per pixel of the main plane, by the exact pixel type; 0 for others.
constexpr std::int32_t BytesPerPixel(std::int32_t type) {
    switch (type) {
        case kBGR24: return 3;
        case kBGR32: return 4;
        case kYUY2: return 2;
        case kYV12:
        case kI420: return 1;
        default: return 0;
    }
}

}  // namespace pixel
}  // namespace harnox
