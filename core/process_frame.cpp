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

SwitchedChannels ChannelsOf(const Settings& s) {
    SwitchedChannels channels{};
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
            FilterChannel(scratch, {c.src, c.srcPitch, c.dst, c.dstPitch, 1, c.width, c.height},
                          channels.at[k].window, kernel);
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
    ProcessFrameInBands(s, width, pixelType, scratch, src, dst, blockCopy, 0, kernel,
                        conversions);
}

void ProcessFrameInBands(const Settings& s, std::int32_t width, std::int32_t pixelType,
                         std::uint8_t* scratch, const SourceView& src, const DestinationView& dst,
                         const BlockCopy& blockCopy, std::int32_t bandRows, FilterLinesFn kernel,
                         const Conversions& conversions) {
    const SwitchedChannels channels = ChannelsOf(s);
    if (pixel::IsRGB(pixelType) || pixel::IsYUY2(pixelType))
        ProcessInterleaved(channels, width, pixelType, scratch, src, dst, kernel, conversions,
                           bandRows);
    else
        ProcessPlanar(channels, width, scratch, src, dst, blockCopy, kernel);
}

std::uint64_t ScratchBytes(const Settings& s, std::int32_t pixelType, std::int32_t width,
                           std::int32_t height, std::int32_t bandRows) {
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    if (!pixel::IsRGB(pixelType) && !pixel::IsYUY2(pixelType)) return s.ry ? pixels : pixels / 4;
    if (height <= 0) return 0;
    return BandLayoutFor(ChannelsOf(s), pixelType, width, height, bandRows).Bytes();
}

}  // namespace harnox
