#include "core/process_frame.h"

#include <cstddef>
#include <cstring>

#include "core/filter_channel.h"
#include "core/pixel_type.h"

namespace harnox {
namespace {

// One channel of a frame: its own window and tolerance, and whether it is
// filtered at all.
struct ChannelSettings {
    bool on;
    std::int32_t span;
    std::int32_t tol;
};

// The three switched channels in the order of the settings: ry, gu, bv.
struct SwitchedChannels {
    ChannelSettings at[3];
};

SwitchedChannels ChannelsOf(const Settings& s) {
    return {{{s.ry, s.span, s.tol}, {s.gu, s.uspan, s.utol}, {s.bv, s.vspan, s.vtol}}};
}

// The widths of the planes an interleaved frame is split into: YUY2 carries
// one U and one V for each pair of pixels.
struct PlaneWidths {
    std::int32_t at[3];
};

PlaneWidths PlaneWidthsOf(std::int32_t pixelType, std::int32_t width) {
    const std::int32_t chromaWidth = pixel::IsYUY2(pixelType) ? width / 2 : width;
    return {{width, chromaWidth, chromaWidth}};
}

// The planes, one after another at the start of scratch, each with its rows
// back to back; the line pass's intermediate rows follow them.
struct SplitPlanes {
    std::uint8_t* plane[3];
    std::int32_t width[3];
    std::int32_t height;
    std::uint8_t* intermediate;
};

SplitPlanes PlanesIn(std::uint8_t* scratch, std::int32_t pixelType, std::int32_t width,
                     std::int32_t height) {
    const PlaneWidths widths = PlaneWidthsOf(pixelType, width);
    SplitPlanes p{{}, {}, height, nullptr};
    std::uint8_t* next = scratch;
    for (int k = 0; k < 3; ++k) {
        p.plane[k] = next;
        p.width[k] = widths.at[k];
        next += static_cast<std::ptrdiff_t>(widths.at[k]) * height;
    }
    p.intermediate = next;
    return p;
}

// Each switched-on plane through the line pass, in place: the plane is read
// only by the first pass, into the intermediate rows.
void FilterPlanes(const SplitPlanes& p, const SwitchedChannels& channels, FilterLinesFn kernel) {
    for (int k = 0; k < 3; ++k) {
        const ChannelSettings& c = channels.at[k];
        if (c.on)
            FilterChannel(p.intermediate, p.plane[k], p.width[k], p.plane[k], p.width[k], 1,
                          p.width[k], p.height, c.span, c.tol, kernel);
    }
}

// The luma of an odd-width YUY2 frame's last pixel, which has no pair and so
// no part in the YUY2 conversions, between the frame and the Y plane.
void UnpackLastLuma(const SourceView& src, std::int32_t width, const SplitPlanes& p) {
    for (std::int32_t r = 0; r < src.height; ++r)
        p.plane[0][static_cast<std::ptrdiff_t>(r) * width + width - 1] =
            src.main[static_cast<std::ptrdiff_t>(r) * src.pitch + 2 * (width - 1)];
}

void PackLastLuma(const SplitPlanes& p, std::int32_t width, const DestinationView& dst) {
    for (std::int32_t r = 0; r < p.height; ++r)
        dst.main[static_cast<std::ptrdiff_t>(r) * dst.pitch + 2 * (width - 1)] =
            p.plane[0][static_cast<std::ptrdiff_t>(r) * width + width - 1];
}

void ProcessInterleaved(const SwitchedChannels& channels, std::int32_t width,
                        std::int32_t pixelType, std::uint8_t* scratch, const SourceView& src,
                        const DestinationView& dst, FilterLinesFn kernel,
                        const Conversions& conversions) {
    const SplitPlanes p = PlanesIn(scratch, pixelType, width, src.height);
    if (pixel::IsYUY2(pixelType)) {
        const bool oddWidth = width % 2 != 0;
        conversions.unpackYuy2(src.main, src.pitch, p.plane[0], p.width[0], p.plane[1],
                               p.plane[2], p.width[1], width, src.height);
        if (oddWidth) UnpackLastLuma(src, width, p);
        FilterPlanes(p, channels, kernel);
        conversions.packYuy2(p.plane[0], p.width[0], p.plane[1], p.plane[2], p.width[1],
                             dst.main, dst.pitch, width, src.height);
        if (oddWidth) PackLastLuma(p, width, dst);
    } else {
        const std::int32_t bytesPerPixel = pixel::BytesPerPixel(pixelType);
        conversions.splitRgb(src.main, src.pitch, bytesPerPixel, p.plane[0], p.plane[1],
                             p.plane[2], width, width, src.height);
        FilterPlanes(p, channels, kernel);
        conversions.mergeRgb(p.plane[0], p.plane[1], p.plane[2], width, src.main, src.pitch,
                             dst.main, dst.pitch, bytesPerPixel, width, src.height);
    }
}

// One plane of a planar frame, at the same place in both frames' layouts.
struct Plane {
    const std::uint8_t* src;
    std::int32_t srcPitch;
    std::uint8_t* dst;
    std::int32_t dstPitch;
    std::int32_t width;
    std::int32_t height;
};

void ProcessPlanar(const SwitchedChannels& channels, std::int32_t width, std::uint8_t* scratch,
                   const SourceView& src, const DestinationView& dst, const BlockCopy& blockCopy,
                   FilterLinesFn kernel) {
    auto chroma = [&](const std::uint8_t* from, std::uint8_t* to) {
        return Plane{from, src.chromaPitch, to, dst.chromaPitch, src.chromaRowSize,
                     src.chromaHeight};
    };
    const Plane planes[3] = {{src.main, src.pitch, dst.main, dst.pitch, width, src.height},
                             chroma(src.u, dst.u), chroma(src.v, dst.v)};
    // Unfiltered planes first, then V before U.
    for (int k = 0; k < 3; ++k)
        if (!channels.at[k].on)
            blockCopy(planes[k].dst, planes[k].dstPitch, planes[k].src, planes[k].srcPitch,
                      planes[k].width, planes[k].height);
    for (int k : {0, 2, 1}) {
        const Plane& c = planes[k];
        if (channels.at[k].on)
            FilterChannel(scratch, c.src, c.srcPitch, c.dst, c.dstPitch, 1, c.width, c.height,
                          channels.at[k].span, channels.at[k].tol, kernel);
    }
}

}  // namespace

void RowBlockCopy::operator()(std::uint8_t* dst, std::int32_t dstPitch, const std::uint8_t* src,
                              std::int32_t srcPitch, std::int32_t rowSize,
                              std::int32_t rows) const {
    for (std::int32_t r = 0; r < rows; ++r)
        std::memcpy(dst + static_cast<std::ptrdiff_t>(r) * dstPitch,
                    src + static_cast<std::ptrdiff_t>(r) * srcPitch,
                    static_cast<std::size_t>(rowSize));
}

void ProcessFrame(const Settings& s, std::int32_t width, std::int32_t pixelType,
                  std::uint8_t* scratch, const SourceView& src, const DestinationView& dst,
                  const BlockCopy& blockCopy, FilterLinesFn kernel,
                  const Conversions& conversions) {
    const SwitchedChannels channels = ChannelsOf(s);
    if (pixel::IsRGB(pixelType) || pixel::IsYUY2(pixelType))
        ProcessInterleaved(channels, width, pixelType, scratch, src, dst, kernel, conversions);
    else
        ProcessPlanar(channels, width, scratch, src, dst, blockCopy, kernel);
}

std::uint64_t ScratchBytes(const Settings& s, std::int32_t pixelType, std::int32_t width,
                           std::int32_t height) {
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (!pixel::IsRGB(pixelType) && !pixel::IsYUY2(pixelType)) return s.ry ? pixels : pixels / 4;
    const PlaneWidths widths = PlaneWidthsOf(pixelType, width);
    const SwitchedChannels channels = ChannelsOf(s);
    std::uint64_t planes = 0, largestFiltered = 0;
    for (int k = 0; k < 3; ++k) {
        const std::uint64_t bytes = static_cast<std::uint64_t>(widths.at[k]) *
                                    static_cast<std::uint64_t>(height);
        planes += bytes;
        if (channels.at[k].on && bytes > largestFiltered) largestFiltered = bytes;
    }
    return planes + largestFiltered;
}

}  // namespace harnox
