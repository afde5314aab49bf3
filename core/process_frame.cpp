#include "core/process_frame.h"

#include <cstddef>
#include <cstring>

#include "core/filter_channel.h"
#include "core/line_rule.h"
#include "core/pixel_type.h"

namespace harnox {
namespace {

// One channel of a frame: its own window and tolerance, and whether it is
// filtered at all.
struct ChannelSettings {
    bool on;
    LineWindow window;
};

// The three switched channels: Y, U, V (or the first, second and third byte
// of RGB).
struct SwitchedChannels {
    ChannelSettings at[3];
};

// bits: the depth of the samples, which scales the tolerance.
SwitchedChannels ChannelsOf(const Settings& s, std::int32_t bits) {
    SwitchedChannels channels{};
    for (ChannelSettings& c : channels.at) c.window.bits = bits > 8 ? bits : 8;
    for (const FilterParameter& p : kFilterParameters) {
        ChannelSettings& c = channels.at[p.channel];
        switch (p.kind) {
            case ParameterKind::Switch: c.on = s.*p.flag; break;
            case ParameterKind::Window: c.window.span = s.*p.number; break;
            case ParameterKind::Tolerance: c.window.tol = s.*p.number; break;
        }
    }
    return channels;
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

// A band's rows and their neighbours, cut at the frame's edges, make a
// column pass give exactly what the whole columns give for the band's own rows
// (ReachOf in line_rule.h), so an interleaved frame goes through a
// band of rows at a time: split, filtered and merged while its rows are still
// in the cache.
constexpr std::int64_t kBandBytes = 512 * 1024;
// Bands that must be larger than this, to be several windows high, would not
// stay in a core's cache, and would split and filter their neighbours' rows
// again for nothing: the frame goes through as one band then, its channels
// through FilterChannel's strips.
constexpr std::int64_t kLargestBandBytes = 2 * 1024 * 1024;

// Where the bands of an interleaved frame live in scratch: a plane of
// planeRows rows for each channel, each row width[k] bytes, then the column
// pass's buffer of bufferRows rows of the widest switched-on plane.
struct BandLayout {
    PlaneWidths widths;
    std::int32_t bandRows;  // output rows of every band but maybe the last
    std::int32_t reach;     // the largest switched-on window half
    std::int32_t planeRows;
    std::int32_t bufferWidth;
    std::int32_t bufferRows;

    std::uint64_t Bytes() const {
        std::uint64_t bytes = static_cast<std::uint64_t>(bufferWidth) * bufferRows;
        for (int k = 0; k < 3; ++k)
            bytes += static_cast<std::uint64_t>(widths.at[k]) * planeRows;
        return bytes;
    }
};

// bandRows <= 0 picks a height that suits the cache.
BandLayout BandLayoutFor(const SwitchedChannels& channels, std::int32_t pixelType,
                         std::int32_t width, std::int32_t height, std::int32_t bandRows) {
    BandLayout b{PlaneWidthsOf(pixelType, width), bandRows, 0, 0, 0, 0};
    std::int32_t largestSpan = 0;
    // Under an even span the line pass's running sum depends on where the
    // line starts, so such a frame goes through as one band.
    bool whole = false;
    for (int k = 0; k < 3; ++k) {
        const ChannelSettings& c = channels.at[k];
        if (!c.on) continue;
        const std::int32_t span = c.window.span;
        if (span <= 0 || span % 2 == 0) whole = true;
        if (span > largestSpan) largestSpan = span;
        if (span > 0 && WindowHalf(span) > b.reach) b.reach = WindowHalf(span);
        if (b.widths.at[k] > b.bufferWidth) b.bufferWidth = b.widths.at[k];
    }
    if (b.bandRows <= 0) {
        const std::int64_t rowBytes =
            static_cast<std::int64_t>(b.widths.at[0]) + b.widths.at[1] + b.widths.at[2] +
            b.bufferWidth;
        const std::int64_t window = 2 * static_cast<std::int64_t>(b.reach) + 1;
        const std::int64_t fit = kBandBytes / (rowBytes > 0 ? rowBytes : 1) - window;
        // Every band splits and filters its neighbours' rows again, so a band
        // of fewer rows than a few windows would redo more than it saves.
        const std::int64_t least = 4 * static_cast<std::int64_t>(largestSpan > 4 ? largestSpan : 4);
        const std::int64_t rows = fit > least ? fit : least;
        // Bands whose planes would hold the whole frame anyway save nothing,
        // nor do bands too large for the cache.
        const bool one = rows + window >= height || (rows + window) * rowBytes > kLargestBandBytes;
        b.bandRows = one ? height : static_cast<std::int32_t>(rows);
    }
    if (whole || b.bandRows > height) b.bandRows = height;
    if (b.bandRows < 1) b.bandRows = 1;
    const std::int64_t reached = static_cast<std::int64_t>(b.bandRows) + 2 * b.reach + 1;
    b.planeRows = reached < height ? static_cast<std::int32_t>(reached) : height;
    b.bufferRows = b.bufferWidth > 0 ? b.planeRows : 0;
    return b;
}

// One band's planes in scratch: row r of plane k holds source row top + r.
struct BandPlanes {
    std::uint8_t* plane[3];
    const std::int32_t* width;
    std::int32_t top;
    std::uint8_t* buffer;

    std::uint8_t* Row(int k, std::int32_t row) const {
        return plane[k] + static_cast<std::ptrdiff_t>(row - top) * width[k];
    }
};

BandPlanes PlanesIn(std::uint8_t* scratch, const BandLayout& b) {
    BandPlanes p{{}, b.widths.at, 0, nullptr};
    std::uint8_t* next = scratch;
    for (int k = 0; k < 3; ++k) {
        p.plane[k] = next;
        next += static_cast<std::ptrdiff_t>(b.widths.at[k]) * b.planeRows;
    }
    p.buffer = next;
    return p;
}

// Each switched-on channel's rows first .. end - 1 through the line pass:
// down the columns of the rows its window reaches into the buffer, then along
// the buffer's rows back into the band's plane. A band that is the whole
// frame goes through FilterChannel, whose strips keep the buffer's rows in
// the cache.
void FilterBand(const BandPlanes& p, std::int32_t first, std::int32_t end, std::int32_t height,
                const SwitchedChannels& channels, FilterLinesFn kernel) {
    for (int k = 0; k < 3; ++k) {
        const ChannelSettings& c = channels.at[k];
        if (!c.on) continue;
        const std::int32_t w = p.width[k];
        if (first == 0 && end == height) {
            FilterChannel(p.buffer, {p.plane[k], w, p.plane[k], w, 1, w, height}, c.window,
                          kernel);
            continue;
        }
        const std::int32_t h = c.window.span > 0 ? WindowHalf(c.window.span) : 0;
        const LineReach rows = ReachOf(first, end, h, height);
        kernel({{p.buffer, w, 1}, {p.Row(k, rows.from), w, 1}, rows.to - rows.from, w},
               c.window);
        kernel({{p.Row(k, first), 1, w},
                {p.buffer + static_cast<std::ptrdiff_t>(first - rows.from) * w, 1, w},
                w, end - first},
               c.window);
    }
}

// The luma of an odd-width YUY2 frame's last pixel, which has no pair and so
// no part in the YUY2 conversions, between the frame's rows top .. bottom - 1
// and the band's Y plane.
void UnpackLastLuma(const SourceView& src, std::int32_t width, const BandPlanes& p,
                    std::int32_t top, std::int32_t bottom) {
    for (std::int32_t r = top; r < bottom; ++r)
        p.Row(0, r)[width - 1] =
            src.main[static_cast<std::ptrdiff_t>(r) * src.pitch + 2 * (width - 1)];
}

void PackLastLuma(const BandPlanes& p, std::int32_t width, const DestinationView& dst,
                  std::int32_t first, std::int32_t end) {
    for (std::int32_t r = first; r < end; ++r)
        dst.main[static_cast<std::ptrdiff_t>(r) * dst.pitch + 2 * (width - 1)] =
            p.Row(0, r)[width - 1];
}

void ProcessInterleaved(const SwitchedChannels& channels, std::int32_t width,
                        std::int32_t pixelType, std::uint8_t* scratch, const SourceView& src,
                        const DestinationView& dst, FilterLinesFn kernel,
                        const Conversions& conversions, std::int32_t bandRows) {
    const std::int32_t height = src.height;
    if (height <= 0) return;
    const BandLayout b = BandLayoutFor(channels, pixelType, width, height, bandRows);
    BandPlanes p = PlanesIn(scratch, b);
    const bool yuy2 = pixel::IsYUY2(pixelType);
    const std::int32_t bytesPerPixel = pixel::BytesPerPixel(pixelType);
    auto srcRow = [&](std::int32_t r) {
        return src.main + static_cast<std::ptrdiff_t>(r) * src.pitch;
    };
    for (std::int32_t first = 0; first < height; first += b.bandRows) {
        const std::int32_t end = height - first > b.bandRows ? first + b.bandRows : height;
        const LineReach rows = ReachOf(first, end, b.reach, height);
        p.top = rows.from;
        const std::int32_t split = rows.to - rows.from, merged = end - first;
        std::uint8_t* out = dst.main + static_cast<std::ptrdiff_t>(first) * dst.pitch;
        if (yuy2) {
            const bool oddWidth = width % 2 != 0;
            conversions.unpackYuy2(srcRow(rows.from), src.pitch, p.plane[0], b.widths.at[0],
                                   p.plane[1], p.plane[2], b.widths.at[1], width, split);
            if (oddWidth) UnpackLastLuma(src, width, p, rows.from, rows.to);
            FilterBand(p, first, end, height, channels, kernel);
            conversions.packYuy2(p.Row(0, first), b.widths.at[0], p.Row(1, first),
                                 p.Row(2, first), b.widths.at[1], out, dst.pitch, width, merged);
            if (oddWidth) PackLastLuma(p, width, dst, first, end);
        } else {
            conversions.splitRgb(srcRow(rows.from), src.pitch, bytesPerPixel, p.plane[0],
                                 p.plane[1], p.plane[2], width, width, split);
            FilterBand(p, first, end, height, channels, kernel);
            conversions.mergeRgb(p.Row(0, first), p.Row(1, first), p.Row(2, first), width,
                                 srcRow(first), src.pitch, out, dst.pitch, bytesPerPixel, width,
                                 merged);
        }
    }
}

// One plane of a planar frame, at the same place in both frames' layouts:
// pitches in bytes, width in samples.
struct Plane {
    const std::uint8_t* src;
    std::int32_t srcPitch;
    std::uint8_t* dst;
    std::int32_t dstPitch;
    std::int32_t width;
    std::int32_t height;

    // The same plane with its rows from the last to the first.
    Plane Upturned() const {
        const std::ptrdiff_t last = height > 0 ? height - 1 : 0;
        return {src + last * srcPitch, -srcPitch, dst + last * dstPitch, -dstPitch, width,
                height};
    }
};

// The line kernels of both sample sizes.
struct Kernels {
    FilterLinesFn narrow;
    FilterWideLinesFn wide;
};

// A plane of 16-bit samples seen by sample, not by byte.
WideChannelGeometry WideGeometry(const Plane& p, std::int32_t sampleStep) {
    return {reinterpret_cast<const std::uint16_t*>(p.src), p.srcPitch / 2,
            reinterpret_cast<std::uint16_t*>(p.dst), p.dstPitch / 2, sampleStep, p.width,
            p.height};
}

void FilterPlane(std::uint8_t* scratch, const Plane& p, std::int32_t bytesPerSample,
                 LineWindow window, const Kernels& kernels) {
    if (bytesPerSample == 1)
        FilterChannel(scratch, {p.src, p.srcPitch, p.dst, p.dstPitch, 1, p.width, p.height},
                      window, kernels.narrow);
    else
        FilterChannel(reinterpret_cast<std::uint16_t*>(scratch), WideGeometry(p, 1), window,
                      kernels.wide);
}

// The filtered planes of a planar frame in channel order: Y U V, or B G R.
struct PlanarLayout {
    Plane at[3];
    int count;    // 1 for luma only
    bool upturn;  // planar RGB: rows from the bottom of the picture
};

PlanarLayout PlanarLayoutOf(std::int32_t pixelType, std::int32_t width, const SourceView& src,
                            const DestinationView& dst) {
    const std::int32_t bytes = pixel::BytesPerSample(pixelType);
    const Plane main{src.main, src.pitch, dst.main, dst.pitch, width, src.height};
    auto chroma = [&](const std::uint8_t* from, std::uint8_t* to) {
        return Plane{from, src.chromaPitch, to, dst.chromaPitch, src.chromaRowSize / bytes,
                     src.chromaHeight};
    };
    if (pixel::IsPlanarRGB(pixelType))
        return {{chroma(src.u, dst.u), main, chroma(src.v, dst.v)}, 3, true};
    return {{main, chroma(src.u, dst.u), chroma(src.v, dst.v)},
            pixel::IsGrey(pixelType) ? 1 : 3, false};
}

void ProcessPlanar(const SwitchedChannels& channels, std::int32_t width, std::int32_t pixelType,
                   std::uint8_t* scratch, const SourceView& src, const DestinationView& dst,
                   const BlockCopy& blockCopy, const Kernels& kernels) {
    const std::int32_t bytes = pixel::BytesPerSample(pixelType);
    const PlanarLayout layout = PlanarLayoutOf(pixelType, width, src, dst);
    if (src.alpha)
        blockCopy(dst.alpha, dst.alphaPitch, src.alpha, src.alphaPitch, width * bytes,
                  src.height);
    // Unfiltered planes first, then V before U.
    for (int k = 0; k < layout.count; ++k) {
        const Plane& p = layout.at[k];
        if (!channels.at[k].on)
            blockCopy(p.dst, p.dstPitch, p.src, p.srcPitch, p.width * bytes, p.height);
    }
    for (int k : {0, 2, 1}) {
        if (k >= layout.count || !channels.at[k].on) continue;
        const Plane& p = layout.at[k];
        FilterPlane(scratch, layout.upturn ? p.Upturned() : p, bytes, channels.at[k].window,
                    kernels);
    }
}

// BGR48 and BGR64 lie bottom-up as RGB24 does, so their channels go through
// in memory order, each straight from the source's interleaved samples.
void ProcessPacked16(const SwitchedChannels& channels, std::int32_t width, std::int32_t pixelType,
                     std::uint8_t* scratch, const SourceView& src, const DestinationView& dst,
                     const BlockCopy& blockCopy, FilterWideLinesFn kernel) {
    const std::int32_t samples = pixel::BytesPerPixel(pixelType) / 2;
    blockCopy(dst.main, dst.pitch, src.main, src.pitch, width * samples * 2, src.height);
    for (int k = 0; k < 3; ++k) {
        if (!channels.at[k].on) continue;
        const Plane p{src.main + 2 * k, src.pitch, dst.main + 2 * k, dst.pitch, width,
                      src.height};
        FilterChannel(reinterpret_cast<std::uint16_t*>(scratch), WideGeometry(p, samples),
                      channels.at[k].window, kernel);
    }
}

// The bytes of the largest plane a later layout filters.
std::uint64_t LargestFilteredPlane(const SwitchedChannels& channels, std::int32_t pixelType,
                                   std::int32_t width, std::int32_t height) {
    const std::uint64_t bytes = static_cast<std::uint64_t>(pixel::BytesPerSample(pixelType));
    const int count = pixel::IsGrey(pixelType) ? 1 : 3;
    std::uint64_t largest = 0;
    for (int k = 0; k < count; ++k) {
        if (!channels.at[k].on) continue;
        const bool chroma = k > 0 && pixel::IsPlanarYUV(pixelType);
        const std::uint64_t w = static_cast<std::uint64_t>(
            chroma ? width >> pixel::ChromaShiftX(pixelType) : width);
        const std::uint64_t h = static_cast<std::uint64_t>(
            chroma ? height >> pixel::ChromaShiftY(pixelType) : height);
        if (w * h * bytes > largest) largest = w * h * bytes;
    }
    return largest;
}

bool IsVersion2Interleaved(std::int32_t pixelType) {
    return ((pixel::IsRGB(pixelType) && !pixel::IsPlanarRGB(pixelType)) ||
            pixel::IsYUY2(pixelType)) &&
           !pixel::IsPacked16RGB(pixelType);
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
                  const Conversions& conversions, FilterWideLinesFn wideKernel) {
    ProcessFrameInBands(s, width, pixelType, scratch, src, dst, blockCopy, 0, kernel,
                        conversions, wideKernel);
}

void ProcessFrameInBands(const Settings& s, std::int32_t width, std::int32_t pixelType,
                         std::uint8_t* scratch, const SourceView& src, const DestinationView& dst,
                         const BlockCopy& blockCopy, std::int32_t bandRows, FilterLinesFn kernel,
                         const Conversions& conversions, FilterWideLinesFn wideKernel) {
    const SwitchedChannels channels = ChannelsOf(s, pixel::SampleBits(pixelType));
    if (pixel::IsPacked16RGB(pixelType))
        ProcessPacked16(channels, width, pixelType, scratch, src, dst, blockCopy, wideKernel);
    else if (IsVersion2Interleaved(pixelType))
        ProcessInterleaved(channels, width, pixelType, scratch, src, dst, kernel, conversions,
                           bandRows);
    else
        ProcessPlanar(channels, width, pixelType, scratch, src, dst, blockCopy,
                      {kernel, wideKernel});
}

std::uint64_t ScratchBytes(const Settings& s, std::int32_t pixelType, std::int32_t width,
                           std::int32_t height, std::int32_t bandRows) {
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (pixel::IsWideLayout(pixelType) && !pixel::IsPlanar420(pixelType))
        return LargestFilteredPlane(ChannelsOf(s, 8), pixelType, width, height);
    if (!IsVersion2Interleaved(pixelType)) return s.ry ? pixels : pixels / 4;
    if (height <= 0) return 0;
    return BandLayoutFor(ChannelsOf(s, 8), pixelType, width, height, bandRows).Bytes();
}

}  // namespace harnox
