/*
 * Keeps one table row per Layout and answers every PixelFormat query by finding that row. A row
 * gives the host's pixel type at 8 bits, the names, the depth limit, the packing and the list of
 * planes. HostPixelType ors a depth code into the row's family. Plane sizes come from each plane's
 * shifts, rounded down for the host's frame and up for a stream, and EdgeBytes counts the samples
 * by which the two differ.
 */
#include "cli/streams/pixel_format.h"

#include "core/pixel_type.h"

namespace harnox {
namespace cli {
namespace {

using R = PlaneRole;
namespace px = pixel;

// Every planar YUV and YUVA row below builds on these with a subsampling code; only YUV420UFirst
// uses the host's separate I420 type.
constexpr std::int32_t kPlanarYUV = px::kPlanar | px::kYUV | px::kVPlaneFirst;
constexpr std::int32_t kPlanarYUVA = px::kPlanar | px::kYUVA | px::kVPlaneFirst;

// The host's subsampling codes: 3 none, 0 half, 1 a quarter.
constexpr std::int32_t Sub(std::int32_t width, std::int32_t height) {
    // The two codes go into separate fields, so Sub(0, 3) means half width and full height, the
    // 4:2:2 case, matching its chroma planes' shifts of 1 and 0.
    return (width << px::kSubWidthShift) | (height << px::kSubHeightShift);
}

constexpr PlaneFacts Full(R role) { return {role, 0, 0, false}; }
// The shifts are log2 factors: Chroma(U, 1, 1) is half as wide and half as high, as in 4:2:0, and
// Chroma(U, 2, 0) is a quarter as wide, as in 4:1:1.
constexpr PlaneFacts Chroma(R role, std::uint8_t x, std::uint8_t y) { return {role, x, y, false}; }
constexpr PlaneFacts Filler(R role) { return {role, 0, 0, true}; }

// Facts() takes the first row whose layout matches, so each Layout appears once. YUV420 comes
// first because it is also the fallback. GreyAlpha shares YUVA 4:4:4's host type, but its U and V
// planes are fillers.
const LayoutFacts kLayouts[] = {
    {Layout::YUV420, kPlanarYUV | Sub(0, 0), "YV12", "YUV420P", 16, 0, false, false, 3,
     {Full(R::Y), Chroma(R::U, 1, 1), Chroma(R::V, 1, 1)}},
    {Layout::YUV420UFirst, px::kI420, "I420", "YUV420P", 16, 0, false, false, 3,
     {Full(R::Y), Chroma(R::U, 1, 1), Chroma(R::V, 1, 1)}},
    {Layout::YUY2, px::kYUY2, "YUY2", nullptr, 8, 2, false, false, 1, {Full(R::Packed)}},
    {Layout::BGR, px::kBGR24, "RGB24", "RGB48", 16, 3, true, false, 1, {Full(R::Packed)}},
    {Layout::BGRA, px::kBGR32, "RGB32", "RGB64", 16, 4, true, true, 1, {Full(R::Packed)}},
    {Layout::YUV422, kPlanarYUV | Sub(0, 3), "YV16", "YUV422P", 16, 0, false, false, 3,
     {Full(R::Y), Chroma(R::U, 1, 0), Chroma(R::V, 1, 0)}},
    {Layout::YUV444, kPlanarYUV | Sub(3, 3), "YV24", "YUV444P", 16, 0, false, false, 3,
     {Full(R::Y), Full(R::U), Full(R::V)}},
    {Layout::YUV411, kPlanarYUV | Sub(1, 3), "YV411", "YUV411P", 16, 0, false, false, 3,
     {Full(R::Y), Chroma(R::U, 2, 0), Chroma(R::V, 2, 0)}},
    {Layout::YUV440, kPlanarYUV | Sub(3, 0), "YUV440P", "YUV440P", 16, 0, false, false, 3,
     {Full(R::Y), Chroma(R::U, 0, 1), Chroma(R::V, 0, 1)}},
    {Layout::Grey, px::kGreyFamily, "Y8", "Y", 16, 0, false, false, 1, {Full(R::Y)}},
    {Layout::YUVA420, kPlanarYUVA | Sub(0, 0), "YUVA420P", "YUVA420P", 16, 0, false, true, 4,
     {Full(R::Y), Chroma(R::U, 1, 1), Chroma(R::V, 1, 1), Full(R::A)}},
    {Layout::YUVA422, kPlanarYUVA | Sub(0, 3), "YUVA422P", "YUVA422P", 16, 0, false, true, 4,
     {Full(R::Y), Chroma(R::U, 1, 0), Chroma(R::V, 1, 0), Full(R::A)}},
    {Layout::YUVA444, kPlanarYUVA | Sub(3, 3), "YUVA444P", "YUVA444P", 16, 0, false, true, 4,
     {Full(R::Y), Full(R::U), Full(R::V), Full(R::A)}},
    {Layout::RGBP, px::kPlanarRGBFamily, "RGBP", "RGBP", 16, 0, true, false, 3,
     {Full(R::G), Full(R::B), Full(R::R)}},
    {Layout::RGBAP, px::kPlanarRGBAFamily, "RGBAP", "RGBAP", 16, 0, true, true, 4,
     {Full(R::G), Full(R::B), Full(R::R), Full(R::A)}},
    {Layout::GreyAlpha, kPlanarYUVA | Sub(3, 3), "YA8", "YA", 16, 0, false, true, 4,
     {Full(R::Y), Filler(R::U), Filler(R::V), Full(R::A)}},
};

// The host's sample-bits code of a depth, with its flag for odd depths.
std::int32_t DepthBits(int bits) {
    // Odd depths use the next even depth's code: 9 bits gives even 10, takes that case, and also
    // gets kOneBitFewer. 8 bits and unlisted depths fall to the default.
    const int even = bits + (bits & 1);
    std::int32_t code = 0;
    switch (even) {
        case 10: code = 5; break;
        case 12: code = 6; break;
        case 14: code = 7; break;
        case 16: code = 1; break;
        default: code = 0; break;
    }
    return (code << px::kSampleBitsShift) | ((bits & 1) != 0 && bits > 8 ? px::kOneBitFewer : 0);
}

std::size_t RoundUpShift(std::size_t size, int shift) {
    // This is a ceiling division by 2^shift: width 5 with shift 1 gives (5 + 1) >> 1 = 3, where
    // PlaneWidth gives 5 >> 1 = 2. A shift of 0 returns size unchanged.
    return (size + (std::size_t{1} << shift) - 1) >> shift;
}

}  // namespace

// A layout value with no row falls back to the YUV420 row instead of failing.
const LayoutFacts& PixelFormat::Facts() const {
    for (const LayoutFacts& facts : kLayouts) {
        if (facts.layout == layout) return facts;
    }
    return kLayouts[0];
}

bool PixelFormat::Valid() const {
    const LayoutFacts& facts = Facts();
    // The depth must lie in 8..maxBits, so YUY2 exists only at 8 bits. Packed RGB is also limited
    // to 8 or 16, so BGR at 10 bits is refused while RGBP at 10 is accepted.
    if (bits < 8 || bits > facts.maxBits) return false;
    // Packed RGB above 8 bits is the host's BGR48 or BGR64 only.
    return !(facts.packedSamples != 0 && bits != 8 && bits != 16);
}

std::int32_t PixelFormat::HostPixelType() const {
    // I420 deeper than 8 bits reports YV12's type at the same depth, so the two layouts differ
    // only at 8 bits.
    if (layout == Layout::YUV420UFirst && bits > 8) {
        // The later interface has no U-first type of more than 8 bits.
        return PixelFormat{Layout::YUV420, bits}.HostPixelType();
    }
    // At 8 bits DepthBits adds nothing, so the family comes back unchanged.
    return Facts().hostFamily | DepthBits(bits);
}

std::size_t PixelFormat::RowBytes(std::size_t width) const {
    // Packed layouts count packedSamples per pixel, so BGRA at 16 bits with width 10 gives 10 * 4
    // * 2 = 80 bytes. Planar layouts count one sample per column of a plane.
    const std::size_t samples = IsPacked() ? Facts().packedSamples : 1;
    return width * samples * static_cast<std::size_t>(SampleBytes());
}

std::size_t PixelFormat::StreamPlaneWidth(int p, std::size_t width) const {
    return RoundUpShift(width, Plane(p).shiftX);
}

std::size_t PixelFormat::StreamPlaneHeight(int p, std::size_t height) const {
    return RoundUpShift(height, Plane(p).shiftY);
}

// With 4:2:0, a 5-pixel-wide picture gives a chroma stream width of 3 against the host's 2, so
// this returns true.
bool PixelFormat::HasOddEdge(std::size_t width, std::size_t height) const {
    for (int p = 0; p < PlaneCount(); ++p) {
        if (StreamPlaneWidth(p, width) != PlaneWidth(p, width) ||
            StreamPlaneHeight(p, height) != PlaneHeight(p, height)) {
            return true;
        }
    }
    return false;
}

// An extra column adds one sample per host row, and an extra row adds a whole stream-width row, so
// the corner sample is counted once. For 4:2:0 at 5x5 and 8 bits, each chroma plane adds 2 + 3
// samples, giving 10 bytes in all.
std::size_t PixelFormat::EdgeBytes(std::size_t width, std::size_t height) const {
    std::size_t samples = 0;
    for (int p = 0; p < PlaneCount(); ++p) {
        const std::size_t streamWidth = StreamPlaneWidth(p, width);
        if (streamWidth != PlaneWidth(p, width)) samples += PlaneHeight(p, height);
        if (StreamPlaneHeight(p, height) != PlaneHeight(p, height)) samples += streamWidth;
    }
    return samples * static_cast<std::size_t>(SampleBytes());
}

std::string FormatName(PixelFormat format) {
    const LayoutFacts& facts = format.Facts();
    // Layouts with no deep name, such as YUY2, always use the 8-bit name. Packed RGB's deep name
    // carries no depth (RGB48), while planar names get it appended, so YUV422 at 10 bits gives
    // YUV422P10.
    if (format.bits == 8 || !facts.deepName) return facts.name;
    if (facts.packedSamples != 0) return facts.deepName;
    return facts.deepName + std::to_string(format.bits);
}

}  // namespace cli
}  // namespace harnox
