// Pixel type flags as the frame server encodes them. The core tells formats
// apart by these bits only; it needs nothing else of the host.
#pragma once

#include <cstdint>

namespace harnox {
namespace pixel {

constexpr std::int32_t kYUVA = 1 << 27;
constexpr std::int32_t kBGR = 1 << 28;
constexpr std::int32_t kYUV = 1 << 29;
constexpr std::int32_t kInterleaved = 1 << 30;
constexpr std::int32_t kPlanar = static_cast<std::int32_t>(1u << 31);

// Packed RGB with three samples a pixel, or with a fourth.
constexpr std::int32_t kRGBType = 1 << 0;
constexpr std::int32_t kRGBAType = 1 << 1;

// The plane order bits of planar YUV, which the core never needs to tell apart.
constexpr std::int32_t kVPlaneFirst = 1 << 3;
constexpr std::int32_t kUPlaneFirst = 1 << 4;

// Chroma subsampling codes of planar YUV: 3 none, 0 half, 1 a quarter.
constexpr int kSubWidthShift = 0;
constexpr int kSubHeightShift = 8;
constexpr std::int32_t kSubMask = 7;

// The sample-bits code: 0 is 8 bits, 5 is 10, 6 is 12, 7 is 14, 1 is 16.
constexpr int kSampleBitsShift = 16;
constexpr std::int32_t kSampleBitsMask = 7 << kSampleBitsShift;
// The host's own flag: one bit fewer than the code says (9, 11, 13, 15).
constexpr std::int32_t kOneBitFewer = 1 << 20;

constexpr std::int32_t kBGR24 = kRGBType | kBGR | kInterleaved;
constexpr std::int32_t kBGR32 = kRGBAType | kBGR | kInterleaved;
constexpr std::int32_t kYUY2 = (1 << 2) | kYUV | kInterleaved;
constexpr std::int32_t kYV12 = kVPlaneFirst | kYUV | kPlanar;
constexpr std::int32_t kI420 = kUPlaneFirst | kYUV | kPlanar;
constexpr std::int32_t kBGR48 = kBGR24 | (1 << kSampleBitsShift);
constexpr std::int32_t kBGR64 = kBGR32 | (1 << kSampleBitsShift);

// Luma only, and the families of planar RGB, without their depth.
constexpr std::int32_t kGreyFamily = kPlanar | kInterleaved | kYUV;
constexpr std::int32_t kPlanarRGBFamily = kPlanar | kBGR | kRGBType;
constexpr std::int32_t kPlanarRGBAFamily = kPlanar | kBGR | kRGBAType;

constexpr bool Has(std::int32_t type, std::int32_t flags) { return (type & flags) == flags; }
constexpr bool IsRGB(std::int32_t type) { return (type & kBGR) != 0; }
constexpr bool IsRGB32(std::int32_t type) { return Has(type, kBGR32); }
constexpr bool IsYUY2(std::int32_t type) { return Has(type, kYUY2); }
// The version-2 planar types, 8-bit 4:2:0 in either plane order.
constexpr bool IsPlanar420(std::int32_t type) { return type == kYV12 || type == kI420; }

// The depth the sample-bits code and the host's flag give; 0 for float and
// for codes no integer type uses.
constexpr std::int32_t SampleBits(std::int32_t type) {
    std::int32_t bits = 0;
    switch ((type & kSampleBitsMask) >> kSampleBitsShift) {
        case 0: bits = 8; break;
        case 5: bits = 10; break;
        case 6: bits = 12; break;
        case 7: bits = 14; break;
        case 1: bits = 16; break;
        default: return 0;
    }
    if ((type & kOneBitFewer) == 0) return bits;
    return bits > 8 ? bits - 1 : 0;
}
constexpr std::int32_t BytesPerSample(std::int32_t type) { return SampleBits(type) > 8 ? 2 : 1; }

// The type with its depth taken out.
constexpr std::int32_t Family(std::int32_t type) {
    return type & ~(kSampleBitsMask | kOneBitFewer);
}
constexpr bool IsGrey(std::int32_t type) { return Family(type) == kGreyFamily; }
constexpr bool IsPlanarRGB(std::int32_t type) {
    return Family(type) == kPlanarRGBFamily || Family(type) == kPlanarRGBAFamily;
}
// Planar YUV with or without alpha, of any subsampling: one plane order and
// no bit that no such type has.
constexpr bool IsPlanarYUV(std::int32_t type) {
    constexpr std::int32_t known = kPlanar | kYUV | kYUVA | kVPlaneFirst | kUPlaneFirst |
                                   (kSubMask << kSubWidthShift) | (kSubMask << kSubHeightShift) |
                                   kSampleBitsMask | kOneBitFewer;
    const bool oneOrder = ((type & kVPlaneFirst) != 0) != ((type & kUPlaneFirst) != 0);
    return (type & kPlanar) != 0 && (type & ~known) == 0 && oneOrder &&
           ((type & kYUV) != 0) != ((type & kYUVA) != 0);
}
constexpr bool HasAlphaPlane(std::int32_t type) {
    return Family(type) == kPlanarRGBAFamily || (IsPlanarYUV(type) && (type & kYUVA) != 0);
}
// BGR48 and BGR64: packed RGB of 16-bit samples, rows bottom-up as RGB24's.
constexpr bool IsPacked16RGB(std::int32_t type) {
    return Family(type) == kBGR24 || Family(type) == kBGR32
               ? (type & kSampleBitsMask) == (1 << kSampleBitsShift) && (type & kOneBitFewer) == 0
               : false;
}

// How many times smaller than the main plane the chroma planes are, as a
// shift across and down; -1 for a code that means no subsampling known.
constexpr std::int32_t SubsamplingShift(std::int32_t code) {
    return code == 3 ? 0 : code == 0 ? 1 : code == 1 ? 2 : -1;
}
constexpr std::int32_t ChromaShiftX(std::int32_t type) {
    return IsPlanarYUV(type) ? SubsamplingShift((type >> kSubWidthShift) & kSubMask) : 0;
}
constexpr std::int32_t ChromaShiftY(std::int32_t type) {
    return IsPlanarYUV(type) ? SubsamplingShift((type >> kSubHeightShift) & kSubMask) : 0;
}

// The planar layouts of the later interface that the filter takes: planar
// YUV 4:2:0, 4:2:2, 4:4:4, 4:1:1, 4:4:0 (with or without alpha), luma only and
// planar RGB(A), each at 8 to 16 bits.
constexpr bool IsWideLayout(std::int32_t type) {
    if (SampleBits(type) == 0) return false;
    if (IsGrey(type) || IsPlanarRGB(type)) return true;
    if (IsPacked16RGB(type)) return true;
    if (!IsPlanarYUV(type)) return false;
    const std::int32_t x = ChromaShiftX(type), y = ChromaShiftY(type);
    return (x == 0 && y == 0) || (x == 1 && y <= 1) || (x == 2 && y == 0) || (x == 0 && y == 1);
}

// Planar types with two more planes beside the main one: U and V, or B and R.
constexpr bool HasChromaPlanes(std::int32_t type) {
    return (type & kPlanar) != 0 && IsWideLayout(type) && !IsGrey(type);
}

// Bytes per pixel of the main plane, by the exact pixel type; 0 for others.
constexpr std::int32_t BytesPerPixel(std::int32_t type) {
    switch (type) {
        case kBGR24: return 3;
        case kBGR32: return 4;
        case kYUY2: return 2;
        case kYV12:
        case kI420: return 1;
        case kBGR48: return 6;
        case kBGR64: return 8;
        default: return IsWideLayout(type) ? BytesPerSample(type) : 0;
    }
}

}  // namespace pixel
}  // namespace harnox
