// The layouts of frames that pass between the command's readers, the host and
// the writers: for each, the host's pixel type, its planes with their
// subsampling, and how a sample is stored. Every fact about a layout lives in
// one table (pixel_format.cpp); the rest of the command asks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace harnox {
namespace cli {

enum class Layout : std::uint8_t {
    YUV420,       // planar, V before U in the host's memory (YV12)
    YUV420UFirst, // planar, U before V (I420)
    YUY2,         // packed 4:2:2, 8 bits only
    BGR,          // packed, bottom-up: RGB24, or BGR48 at 16 bits
    BGRA,         // packed, bottom-up: RGB32, or BGR64 at 16 bits
    YUV422,
    YUV444,
    YUV411,
    YUV440,
    Grey,
    YUVA420,
    YUVA422,
    YUVA444,
    RGBP,         // planar RGB: green first, then blue, then red
    RGBAP,
    // Luma and alpha: the host holds YUVA 4:4:4 whose chroma planes are
    // filler of neutral grey that no stream carries.
    GreyAlpha,
};

// What a plane holds. Packed is the one plane of a packed layout.
enum class PlaneRole : std::uint8_t { Y, U, V, A, G, B, R, Packed };

struct PlaneFacts {
    PlaneRole role;
    std::uint8_t shiftX;  // log2 of how much narrower than the picture
    std::uint8_t shiftY;  // log2 of how much shorter
    bool filler;          // held by the host only, never in a stream
};

struct LayoutFacts {
    Layout layout;
    std::int32_t hostFamily;  // the host's pixel type at 8 bits
    const char* name;         // at 8 bits, for messages
    const char* deepName;     // above 8 bits (planar ones get the depth appended); null if none
    std::uint8_t maxBits;
    std::uint8_t packedSamples;  // samples a pixel of the one packed plane; 0 for planar
    bool rgb;
    bool alpha;
    std::uint8_t planeCount;
    PlaneFacts planes[4];
};

// A layout at a depth of 8 to 16 bits; samples above 8 bits take two bytes
// in the host's (little-endian) order.
struct PixelFormat {
    Layout layout = Layout::YUV420;
    std::uint8_t bits = 8;

    // The version-2 host's formats at 8 bits.
    static const PixelFormat YV12, I420, YUY2, RGB24, RGB32;

    const LayoutFacts& Facts() const;
    // Whether the layout exists at this depth.
    bool Valid() const;
    std::int32_t HostPixelType() const;
    int SampleBytes() const { return bits > 8 ? 2 : 1; }
    int PlaneCount() const { return Facts().planeCount; }
    const PlaneFacts& Plane(int p) const { return Facts().planes[p]; }
    bool IsRGB() const { return Facts().rgb; }
    bool HasAlpha() const { return Facts().alpha; }
    bool IsPacked() const { return Facts().packedSamples != 0; }
    // Bytes of a row of width samples of a plane (pixels when packed).
    std::size_t RowBytes(std::size_t width) const;
    // A plane's size as the host's frame holds it: subsampled sizes rounded
    // down, as the host rounds them.
    std::size_t PlaneWidth(int p, std::size_t width) const { return width >> Plane(p).shiftX; }
    std::size_t PlaneHeight(int p, std::size_t height) const { return height >> Plane(p).shiftY; }
    // The same in a stream, which rounds them up.
    std::size_t StreamPlaneWidth(int p, std::size_t width) const;
    std::size_t StreamPlaneHeight(int p, std::size_t height) const;
    // Whether some plane's stream size exceeds the host's.
    bool HasOddEdge(std::size_t width, std::size_t height) const;
    // The bytes of the samples a stream holds beyond the host's planes, kept
    // beside the frame (FrameProperties::chromaEdge): for each plane, its
    // last column beside the rows the host holds, then its last row whole.
    std::size_t EdgeBytes(std::size_t width, std::size_t height) const;
};

inline bool operator==(PixelFormat a, PixelFormat b) {
    return a.layout == b.layout && a.bits == b.bits;
}
inline bool operator!=(PixelFormat a, PixelFormat b) { return !(a == b); }

inline constexpr PixelFormat PixelFormat::YV12{Layout::YUV420, 8};
inline constexpr PixelFormat PixelFormat::I420{Layout::YUV420UFirst, 8};
inline constexpr PixelFormat PixelFormat::YUY2{Layout::YUY2, 8};
inline constexpr PixelFormat PixelFormat::RGB24{Layout::BGR, 8};
inline constexpr PixelFormat PixelFormat::RGB32{Layout::BGRA, 8};

// The format's name in messages: YV12, RGB24, YUV422P10, Y16, RGB48, ...
std::string FormatName(PixelFormat format);

}  // namespace cli
}  // namespace harnox
