/*
 * Copies pictures between FFmpeg frames and the host's frame memory in both directions, choosing a
 * route by the layout's arrangement. RGB layouts meet the host's bottom-up packed B, G, R (, A)
 * rows through plain row copies, the core's red/blue swap or split/merge, or a per-pixel reorder;
 * palettes expand to 4-byte pixels. Lane layouts move each sample channel with LaneToHost and
 * LaneFromHost, then fill the host planes no lane covers. For odd-sized subsampled frames the
 * FFmpeg planes reach a column or row past the host's; CopyToHost saves those samples into a side
 * buffer, and CopyFromHost writes them back or repeats their neighbours.
 */
#include "cli/media/pixel_copy.h"

#include <cstring>

namespace harnox {
namespace media {
namespace {

using Byte = std::uint8_t;

// Row r of a plane.
template <typename B>
B* Row(B* base, std::ptrdiff_t pitch, std::ptrdiff_t r) {
    // pitch may be negative, which is how rows are walked from the bottom up.
    return base + r * pitch;
}

std::size_t Width(std::int32_t w) { return static_cast<std::size_t>(w); }

void CopyRows(const Byte* from, std::ptrdiff_t fromPitch, Byte* to, std::ptrdiff_t toPitch,
              std::size_t bytes, std::ptrdiff_t rows) {
    // Only bytes per row are copied, so padding past the pixels in either pitch is left alone.
    for (std::ptrdiff_t r = 0; r < rows; ++r) std::memcpy(Row(to, toPitch, r), Row(from, fromPitch, r), bytes);
}

// Host RGB pixels: blue, green, red (, alpha) in 3 or 4 bytes.
int HostPixelBytes(PixelFormat host) { return host == PixelFormat::RGB32 ? 4 : 3; }

// FFmpeg's packed RGB as it stands in the host's order: B, G, R (, A).
bool SameAsHost(const PixelLayout& layout, int hostBytes) {
    // layout.order[c] is the byte of FFmpeg's pixel that holds host byte c; a 3-byte host ignores
    // the alpha entry, and equal pixel sizes keep a padded 4-byte format out.
    return layout.pixelBytes == hostBytes && layout.order[0] == 0 && layout.order[1] == 1 &&
           layout.order[2] == 2 && (hostBytes == 3 || layout.order[3] == 3);
}

// FFmpeg's packed RGB as the host's with red and blue swapped: R, G, B (, A).
bool SwappedFromHost(const PixelLayout& layout, int hostBytes) {
    return layout.pixelBytes == hostBytes && layout.order[0] == 2 && layout.order[1] == 1 &&
           layout.order[2] == 0 && (hostBytes == 3 || layout.order[3] == 3);
}

// One row of packed RGB in any byte order, between the host's and FFmpeg's.
void ReorderRgbToHost(const Byte* in, const PixelLayout& layout, Byte* out, int hostBytes,
                      std::size_t width) {
    for (std::size_t x = 0; x < width; ++x) {
        const Byte* p = in + x * Width(layout.pixelBytes);
        Byte* h = out + x * Width(hostBytes);
        for (int c = 0; c < 3; ++c) h[c] = p[layout.order[c]];
        // A negative order[3] means FFmpeg's format has no alpha, so the host gets 255, fully
        // opaque.
        if (hostBytes == 4) h[3] = layout.order[3] < 0 ? 255 : p[layout.order[3]];
    }
}

void ReorderRgbFromHost(const Byte* in, int hostBytes, const PixelLayout& layout, Byte* out,
                        std::size_t width) {
    for (std::size_t x = 0; x < width; ++x) {
        const Byte* h = in + x * Width(hostBytes);
        Byte* p = out + x * Width(layout.pixelBytes);
        for (int c = 0; c < 3; ++c) p[layout.order[c]] = h[c];
        // A 3-byte host has no alpha to give, so a format that has one receives 255.
        if (layout.order[3] >= 0) p[layout.order[3]] = hostBytes == 4 ? h[3] : 255;
    }
}

// Host RGB row r is the picture's row height-1-r: the host's rows are walked
// upwards, from its last.
void RgbToHost(const AVFrame& frame, const PixelLayout& layout, const Conversions& convert,
               const FrameIn& to, int hostBytes) {
    const std::int32_t w = frame.width;
    const std::ptrdiff_t h = frame.height;
    Byte* const bottom = Row(to.planes[0].data, to.planes[0].pitch, h - 1);
    // With up as the negated pitch, Row(bottom, up, y) is host row h-1-y: for h = 480, picture row
    // 0 lands in host row 479.
    const std::ptrdiff_t up = -to.planes[0].pitch;
    if (layout.arrangement == Arrangement::PlanarRgb && !layout.alpha) {
        for (std::ptrdiff_t y = 0; y < h; ++y) {
            // Plane 1 feeds host byte 0, plane 0 byte 1 and plane 2 byte 2, the same mapping the
            // alpha branch spells out; one row per call, since the host row moves upward.
            convert.mergeRgb(Row(frame.data[1], frame.linesize[1], y), Row(frame.data[0], frame.linesize[0], y),
                             Row(frame.data[2], frame.linesize[2], y), 0, nullptr, 0,
                             Row(bottom, up, y), 0, hostBytes, w, 1);
        }
    } else if (layout.arrangement == Arrangement::PlanarRgb) {
        // The core merges a fourth byte from packed rows only; alpha lies in a plane.
        for (std::ptrdiff_t y = 0; y < h; ++y) {
            const Byte* planes[4];
            for (int p = 0; p < 4; ++p) planes[p] = Row(frame.data[p], frame.linesize[p], y);
            Byte* out = Row(bottom, up, y);
            for (std::size_t x = 0; x < Width(w); ++x) {
                // This branch writes 4 bytes per pixel.
                Byte* pixel = out + 4 * x;
                pixel[0] = planes[1][x];
                pixel[1] = planes[0][x];
                pixel[2] = planes[2][x];
                pixel[3] = planes[3][x];
            }
        }
    } else if (SameAsHost(layout, hostBytes)) {
        CopyRows(frame.data[0], frame.linesize[0], bottom, up, Width(w) * Width(hostBytes), h);
    } else if (SwappedFromHost(layout, hostBytes)) {
        // The negative pitch goes straight to the core, so the whole picture flips in one call.
        convert.swapRedBlue(frame.data[0], frame.linesize[0], bottom, up, hostBytes, w,
                            static_cast<std::int32_t>(h));
    } else {
        for (std::ptrdiff_t y = 0; y < h; ++y)
            ReorderRgbToHost(Row(frame.data[0], frame.linesize[0], y), layout, Row(bottom, up, y), hostBytes, Width(w));
    }
}

void RgbFromHost(const FrameOut& from, int hostBytes, const PixelLayout& layout,
                 const Conversions& convert, AVFrame& frame) {
    const std::int32_t w = frame.width;
    const std::ptrdiff_t h = frame.height;
    const Byte* const bottom = Row(from.planes[0].data, from.planes[0].pitch, h - 1);
    const std::ptrdiff_t up = -from.planes[0].pitch;
    if (layout.arrangement == Arrangement::PlanarRgb) {
        for (std::ptrdiff_t y = 0; y < h; ++y) {
            const Byte* in = Row(bottom, up, y);
            convert.splitRgb(in, 0, hostBytes, Row(frame.data[1], frame.linesize[1], y),
                             Row(frame.data[0], frame.linesize[0], y), Row(frame.data[2], frame.linesize[2], y), 0,
                             w, 1);
            if (!layout.alpha) continue;
            Byte* alpha = Row(frame.data[3], frame.linesize[3], y);
            // The alpha plane takes the host's fourth byte, or 255 when the host pixel has only 3.
            for (std::size_t x = 0; x < Width(w); ++x) alpha[x] = hostBytes == 4 ? in[4 * x + 3] : 255;
        }
    } else if (SameAsHost(layout, hostBytes)) {
        CopyRows(bottom, up, frame.data[0], frame.linesize[0], Width(w) * Width(hostBytes), h);
    } else if (SwappedFromHost(layout, hostBytes)) {
        convert.swapRedBlue(bottom, up, frame.data[0], frame.linesize[0], hostBytes, w,
                            static_cast<std::int32_t>(h));
    } else {
        for (std::ptrdiff_t y = 0; y < h; ++y)
            ReorderRgbFromHost(Row(bottom, up, y), hostBytes, layout, Row(frame.data[0], frame.linesize[0], y), Width(w));
    }
}

void PaletteToHost(const AVFrame& frame, const FrameIn& to) {
    // The palette holds 256 native-endian 32-bit ARGB words: B, G, R, A bytes
    // on this little-endian machine, which is the host's RGB32 order.
    const Byte* palette = frame.data[1];
    const std::ptrdiff_t h = frame.height;
    for (std::ptrdiff_t r = 0; r < h; ++r) {
        // The flip is done on the source side here: source row h-1-r goes to host row r.
        const Byte* in = Row(frame.data[0], frame.linesize[0], h - 1 - r);
        Byte* out = Row(to.planes[0].data, to.planes[0].pitch, r);
        for (std::size_t x = 0; x < Width(frame.width); ++x)
            std::memcpy(out + 4 * x, palette + 4 * std::size_t{in[x]}, 4);
    }
}

// A host plane's memory as a lane side: packed RGB walked from its last row
// upwards, since the host's rows are bottom-up.
template <typename Frame>
LaneSide HostSide(const Frame& frame, PixelFormat host, int plane, std::ptrdiff_t offset,
                  std::size_t height) {
    const auto& memory = frame.planes[plane];
    Byte* data = const_cast<Byte*>(memory.data) + offset;
    // step is the distance from one pixel's sample to the next: e.g. 4 packed one-byte samples
    // give 4, while a planar format steps one sample; offset picks the sample inside the pixel.
    const std::ptrdiff_t step = host.IsPacked() ? host.Facts().packedSamples * host.SampleBytes() : host.SampleBytes();
    // Only packed RGB hosts are bottom-up; every other host format starts at row 0 with a positive
    // pitch.
    if (host.IsPacked() && host.IsRGB())
        return {Row(data, memory.pitch, static_cast<std::ptrdiff_t>(height) - 1), -memory.pitch, step};
    return {data, memory.pitch, step};
}

LaneSide FrameSide(const AVFrame& frame, const Lane& lane) {
    return {frame.data[lane.plane] + lane.offset, frame.linesize[lane.plane], lane.step};
}

// Host planes or packed alpha that no lane of the layout fills.
void FillUncovered(const PixelLayout& layout, const FrameIn& to, std::size_t width, std::size_t height) {
    const PixelFormat host = layout.host;
    const int bytes = host.SampleBytes();
    // The largest sample value at the host's depth, e.g. 1023 for 10 bits.
    const auto full = static_cast<std::uint16_t>((1u << host.bits) - 1);
    if (host.IsPacked()) {
        // A packed host only lacks alpha, filled at sample 3 of each pixel, when it has alpha and
        // the layout gives fewer than 4 lanes.
        if (!host.HasAlpha() || layout.laneCount == 4) return;
        FillLane(HostSide(to, host, 0, 3 * bytes, height), bytes, full, width, height);
        return;
    }
    for (int p = 0; p < host.PlaneCount(); ++p) {
        bool covered = false;
        for (int c = 0; c < layout.laneCount; ++c) covered = covered || layout.lanes[c].hostPlane == p;
        if (covered) continue;
        // An uncovered alpha plane becomes opaque; any other gets the middle value, 128 at 8 bits.
        const auto value = host.Plane(p).role == cli::PlaneRole::A ? full : static_cast<std::uint16_t>(1u << (host.bits - 1));
        FillLane(HostSide(to, host, p, 0, height), bytes, value, host.PlaneWidth(p, width), host.PlaneHeight(p, height));
    }
}

void LanesToHost(const AVFrame& from, const PixelLayout& layout, const FrameIn& to) {
    const PixelFormat host = layout.host;
    const auto width = Width(from.width);
    const auto height = static_cast<std::size_t>(from.height);
    for (int c = 0; c < layout.laneCount; ++c) {
        const Lane& lane = layout.lanes[c];
        // A packed host takes every lane in plane 0 at full size; a planar one sizes each lane by
        // its plane's width and height.
        const int p = host.IsPacked() ? 0 : lane.hostPlane;
        const std::size_t w = host.IsPacked() ? width : host.PlaneWidth(p, width);
        const std::size_t h = host.IsPacked() ? height : host.PlaneHeight(p, height);
        LaneToHost(FrameSide(from, lane), layout.sample, HostSide(to, host, p, lane.hostOffset, height), w, h);
    }
    // Runs after the lanes so that every host sample ends up with a defined value.
    FillUncovered(layout, to, width, height);
}

// host is the frame's format, which may hold what the layout lacks (a
// fourth byte, filler planes): left out.
void LanesFromHost(const FrameOut& from, PixelFormat host, const PixelLayout& layout, AVFrame& to) {
    const auto width = Width(to.width);
    const auto height = static_cast<std::size_t>(to.height);
    for (int c = 0; c < layout.laneCount; ++c) {
        const Lane& lane = layout.lanes[c];
        const int p = host.IsPacked() ? 0 : lane.hostPlane;
        const std::size_t w = host.IsPacked() ? width : host.PlaneWidth(p, width);
        const std::size_t h = host.IsPacked() ? height : host.PlaneHeight(p, height);
        LaneFromHost(HostSide(from, host, p, lane.hostOffset, height), layout.sample, FrameSide(to, lane), w, h);
    }
}

// The parts of an odd-sized subsampled frame's planes beyond the host's, in
// the order of PixelFormat::EdgeBytes: for each plane, the last column beside
// the rows the host holds, then the last row whole. visit(lane, column, row,
// width, height) gets each part as a rectangle of the FFmpeg frame.
template <typename Visit>
void ForEachEdge(const PixelLayout& layout, std::size_t width, std::size_t height, Visit visit) {
    const PixelFormat host = layout.host;
    for (int p = 0; p < host.PlaneCount(); ++p) {
        const Lane* lane = nullptr;
        // With several lanes on one plane the last wins; with none, lane stays null yet visit
        // still runs, so offsets in the edge buffer keep advancing.
        for (int c = 0; c < layout.laneCount; ++c)
            if (layout.lanes[c].hostPlane == p) lane = &layout.lanes[c];
        const std::size_t clipWidth = host.PlaneWidth(p, width);
        const std::size_t clipHeight = host.PlaneHeight(p, height);
        const std::size_t streamWidth = host.StreamPlaneWidth(p, width);
        // The column part sits at x = clipWidth, one sample wide, beside the rows the host holds.
        if (streamWidth != clipWidth) visit(lane, clipWidth, 0, 1, clipHeight);
        // The row part spans the stream plane's full width, so it includes the corner below the
        // column part.
        if (host.StreamPlaneHeight(p, height) != clipHeight) visit(lane, 0, clipHeight, streamWidth, 1);
    }
}

// A lane's side starting at a sample of the FFmpeg frame.
LaneSide FrameSideAt(const AVFrame& frame, const Lane& lane, std::size_t column, std::size_t row) {
    LaneSide side = FrameSide(frame, lane);
    side.data += static_cast<std::ptrdiff_t>(row) * side.pitch + static_cast<std::ptrdiff_t>(column) * side.step;
    return side;
}

void EdgesToHost(const AVFrame& from, const PixelLayout& layout, std::vector<std::uint8_t>& edge) {
    const auto width = Width(from.width);
    const auto height = static_cast<std::size_t>(from.height);
    const auto bytes = static_cast<std::size_t>(layout.host.SampleBytes());
    // Parts with no lane stay zero; each part is stored densely with pitch w*bytes, in the same
    // order EdgesFromHost reads them back.
    edge.assign(layout.host.EdgeBytes(width, height), 0);
    std::size_t at = 0;
    ForEachEdge(layout, width, height, [&](const Lane* lane, std::size_t column, std::size_t row, std::size_t w, std::size_t h) {
        const auto pitch = static_cast<std::ptrdiff_t>(w * bytes);
        if (lane) {
            LaneToHost(FrameSideAt(from, *lane, column, row), layout.sample,
                       {edge.data() + at, pitch, static_cast<std::ptrdiff_t>(bytes)}, w, h);
        }
        at += w * h * bytes;
    });
}

// Without the kept samples, each part repeats the samples beside it (the
// frame's own bytes, so no conversion).
void RepeatEdge(AVFrame& to, const Lane& lane, std::size_t column, std::size_t row, std::size_t w, std::size_t h,
                std::size_t bytes) {
    // A part at column 0 and row 0 would have nothing before it to repeat.
    if ((column == 0 && row == 0) || w * h == 0) return;
    const LaneSide at = FrameSideAt(to, lane, column, row);
    // A column part copies from the sample to its left, a row part from the row above; memmove
    // because both sit in the same plane.
    const std::ptrdiff_t back = column > 0 ? -at.step : -at.pitch;
    for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x) {
            Byte* sample = at.data + static_cast<std::ptrdiff_t>(y) * at.pitch + static_cast<std::ptrdiff_t>(x) * at.step;
            std::memmove(sample, sample + back, bytes);
        }
}

void EdgesFromHost(const std::vector<std::uint8_t>* edge, const PixelLayout& layout, AVFrame& to) {
    const auto width = Width(to.width);
    const auto height = static_cast<std::size_t>(to.height);
    const auto bytes = static_cast<std::size_t>(layout.host.SampleBytes());
    // A buffer whose size does not match this frame is ignored, and the edges are repeated
    // instead.
    if (edge && edge->size() != layout.host.EdgeBytes(width, height)) edge = nullptr;
    std::size_t at = 0;
    ForEachEdge(layout, width, height, [&](const Lane* lane, std::size_t column, std::size_t row, std::size_t w, std::size_t h) {
        const auto pitch = static_cast<std::ptrdiff_t>(w * bytes);
        if (lane && edge) {
            LaneFromHost({const_cast<Byte*>(edge->data()) + at, pitch, static_cast<std::ptrdiff_t>(bytes)}, layout.sample,
                         FrameSideAt(to, *lane, column, row), w, h);
        } else if (lane) {
            // The frame's own sample size is used, since samples move within the frame.
            RepeatEdge(to, *lane, column, row, w, h, Width(layout.sample.bytes));
        }
        at += w * h * bytes;
    });
}

}  // namespace

void CopyToHost(const AVFrame& from, const PixelLayout& layout, const Conversions& convert,
                const FrameIn& to, std::vector<std::uint8_t>* edge) {
    // Cleared first so that arrangements other than lanes leave the edge buffer empty.
    if (edge) edge->clear();
    switch (layout.arrangement) {
        case Arrangement::Lanes:
            LanesToHost(from, layout, to);
            if (edge) EdgesToHost(from, layout, *edge);
            break;
        case Arrangement::Palette:
            PaletteToHost(from, to);
            break;
        case Arrangement::PackedRgb:
        case Arrangement::PlanarRgb:
            RgbToHost(from, layout, convert, to, HostPixelBytes(layout.host));
            break;
    }
}

void CopyFromHost(const FrameOut& from, PixelFormat host, const PixelLayout& layout,
                  const Conversions& convert, AVFrame& to, const std::vector<std::uint8_t>* edge) {
    if (layout.arrangement == Arrangement::Lanes) {
        LanesFromHost(from, host, layout, to);
        // Runs after the lanes, since RepeatEdge copies from samples LanesFromHost has just
        // written.
        EdgesFromHost(edge, layout, to);
    } else {
        RgbFromHost(from, HostPixelBytes(host), layout, convert, to);
    }
}

}  // namespace media
}  // namespace harnox
