#include "cli/media/pixel_copy.h"

#include <cstring>

namespace harnox {
namespace media {
namespace {

using Byte = std::uint8_t;

// Row r of a plane.
template <typename B>
B* Row(B* base, std::ptrdiff_t pitch, std::ptrdiff_t r) {
    return base + r * pitch;
}

std::size_t Width(std::int32_t w) { return static_cast<std::size_t>(w); }

void CopyRows(const Byte* from, std::ptrdiff_t fromPitch, Byte* to, std::ptrdiff_t toPitch,
              std::size_t bytes, std::ptrdiff_t rows) {
    for (std::ptrdiff_t r = 0; r < rows; ++r) std::memcpy(Row(to, toPitch, r), Row(from, fromPitch, r), bytes);
}

// Host RGB pixels: blue, green, red (, alpha) in 3 or 4 bytes.
int HostPixelBytes(PixelFormat host) { return host == PixelFormat::RGB32 ? 4 : 3; }

// FFmpeg's packed RGB as it stands in the host's order: B, G, R (, A).
bool SameAsHost(const PixelLayout& layout, int hostBytes) {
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
        if (hostBytes == 4) h[3] = layout.order[3] < 0 ? 255 : p[layout.order[3]];
    }
}

void ReorderRgbFromHost(const Byte* in, int hostBytes, const PixelLayout& layout, Byte* out,
                        std::size_t width) {
    for (std::size_t x = 0; x < width; ++x) {
        const Byte* h = in + x * Width(hostBytes);
        Byte* p = out + x * Width(layout.pixelBytes);
        for (int c = 0; c < 3; ++c) p[layout.order[c]] = h[c];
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
    const std::ptrdiff_t up = -to.planes[0].pitch;
    if (layout.arrangement == Arrangement::PlanarRgb && !layout.alpha) {
        for (std::ptrdiff_t y = 0; y < h; ++y) {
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
        const Byte* in = Row(frame.data[0], frame.linesize[0], h - 1 - r);
        Byte* out = Row(to.planes[0].data, to.planes[0].pitch, r);
        for (std::size_t x = 0; x < Width(frame.width); ++x)
            std::memcpy(out + 4 * x, palette + 4 * std::size_t{in[x]}, 4);
    }
}

// 4:2:0 chroma between the host's separate U and V planes and FFmpeg's.
void Chroma420ToHost(const AVFrame& frame, const PixelLayout& layout, const FrameIn& to) {
    const std::size_t cw = Width(frame.width / 2);
    const std::ptrdiff_t ch = frame.height / 2;
    if (layout.arrangement == Arrangement::Planar) {
        CopyRows(frame.data[1], frame.linesize[1], to.planes[1].data, to.planes[1].pitch, cw, ch);
        CopyRows(frame.data[2], frame.linesize[2], to.planes[2].data, to.planes[2].pitch, cw, ch);
        return;
    }
    for (std::ptrdiff_t r = 0; r < ch; ++r) {
        const Byte* pair = Row(frame.data[1], frame.linesize[1], r);
        Byte* u = Row(to.planes[1].data, to.planes[1].pitch, r);
        Byte* v = Row(to.planes[2].data, to.planes[2].pitch, r);
        for (std::size_t x = 0; x < cw; ++x) {
            u[x] = pair[2 * x + Width(layout.order[0])];
            v[x] = pair[2 * x + Width(layout.order[1])];
        }
    }
}

void Chroma420FromHost(const FrameOut& from, const PixelLayout& layout, AVFrame& frame) {
    const std::size_t cw = Width(frame.width / 2);
    const std::ptrdiff_t ch = frame.height / 2;
    if (layout.arrangement == Arrangement::Planar) {
        CopyRows(from.planes[1].data, from.planes[1].pitch, frame.data[1], frame.linesize[1], cw, ch);
        CopyRows(from.planes[2].data, from.planes[2].pitch, frame.data[2], frame.linesize[2], cw, ch);
        return;
    }
    for (std::ptrdiff_t r = 0; r < ch; ++r) {
        Byte* pair = Row(frame.data[1], frame.linesize[1], r);
        const Byte* u = Row(from.planes[1].data, from.planes[1].pitch, r);
        const Byte* v = Row(from.planes[2].data, from.planes[2].pitch, r);
        for (std::size_t x = 0; x < cw; ++x) {
            pair[2 * x + Width(layout.order[0])] = u[x];
            pair[2 * x + Width(layout.order[1])] = v[x];
        }
    }
}

// 4:2:2 between the host's packed Y0 U Y1 V and FFmpeg's planes or packed
// order. The planes go row by row: U and V may lie apart by different pitches.
void Yuy2ToHost(const AVFrame& frame, const PixelLayout& layout, const Conversions& convert,
                const FrameIn& to) {
    const std::int32_t w = frame.width;
    const std::ptrdiff_t h = frame.height;
    if (layout.arrangement == Arrangement::Planar) {
        for (std::ptrdiff_t r = 0; r < h; ++r) {
            convert.packYuy2(Row(frame.data[0], frame.linesize[0], r), 0, Row(frame.data[1], frame.linesize[1], r),
                             Row(frame.data[2], frame.linesize[2], r), 0, Row(to.planes[0].data, to.planes[0].pitch, r), 0, w, 1);
        }
        return;
    }
    const std::size_t bytes = 2 * Width(w);
    if (layout.order[0] == 0 && layout.order[1] == 1) {
        CopyRows(frame.data[0], frame.linesize[0], to.planes[0].data, to.planes[0].pitch, bytes, h);
        return;
    }
    for (std::ptrdiff_t r = 0; r < h; ++r) {
        const Byte* in = Row(frame.data[0], frame.linesize[0], r);
        Byte* out = Row(to.planes[0].data, to.planes[0].pitch, r);
        for (std::size_t x = 0; x < bytes; x += 4)
            for (int c = 0; c < 4; ++c) out[x + Width(c)] = in[x + Width(layout.order[c])];
    }
}

void Yuy2FromHost(const FrameOut& from, const PixelLayout& layout, const Conversions& convert,
                  AVFrame& frame) {
    const std::int32_t w = frame.width;
    const std::ptrdiff_t h = frame.height;
    if (layout.arrangement == Arrangement::Planar) {
        for (std::ptrdiff_t r = 0; r < h; ++r) {
            convert.unpackYuy2(Row(from.planes[0].data, from.planes[0].pitch, r), 0, Row(frame.data[0], frame.linesize[0], r), 0,
                               Row(frame.data[1], frame.linesize[1], r), Row(frame.data[2], frame.linesize[2], r),
                               0, w, 1);
        }
        return;
    }
    const std::size_t bytes = 2 * Width(w);
    if (layout.order[0] == 0 && layout.order[1] == 1) {
        CopyRows(from.planes[0].data, from.planes[0].pitch, frame.data[0], frame.linesize[0], bytes, h);
        return;
    }
    for (std::ptrdiff_t r = 0; r < h; ++r) {
        const Byte* in = Row(from.planes[0].data, from.planes[0].pitch, r);
        Byte* out = Row(frame.data[0], frame.linesize[0], r);
        for (std::size_t x = 0; x < bytes; x += 4)
            for (int c = 0; c < 4; ++c) out[x + Width(layout.order[c])] = in[x + Width(c)];
    }
}

}  // namespace

void CopyToHost(const AVFrame& from, const PixelLayout& layout, const Conversions& convert,
                const FrameIn& to) {
    switch (layout.host.layout) {
        case cli::Layout::YUV420:
        case cli::Layout::YUV420UFirst:
            CopyRows(from.data[0], from.linesize[0], to.planes[0].data, to.planes[0].pitch, Width(from.width), from.height);
            Chroma420ToHost(from, layout, to);
            break;
        case cli::Layout::YUY2:
            Yuy2ToHost(from, layout, convert, to);
            break;
        case cli::Layout::BGR:
        case cli::Layout::BGRA:
            if (layout.arrangement == Arrangement::Palette) PaletteToHost(from, to);
            else RgbToHost(from, layout, convert, to, HostPixelBytes(layout.host));
            break;
        default:
            break;  // the other layouts are not read from video files yet
    }
}

void CopyFromHost(const FrameOut& from, PixelFormat host, const PixelLayout& layout,
                  const Conversions& convert, AVFrame& to) {
    switch (host.layout) {
        case cli::Layout::YUV420:
        case cli::Layout::YUV420UFirst:
            CopyRows(from.planes[0].data, from.planes[0].pitch, to.data[0], to.linesize[0], Width(to.width), to.height);
            Chroma420FromHost(from, layout, to);
            break;
        case cli::Layout::YUY2:
            Yuy2FromHost(from, layout, convert, to);
            break;
        case cli::Layout::BGR:
        case cli::Layout::BGRA:
            RgbFromHost(from, HostPixelBytes(host), layout, convert, to);
            break;
        default:
            break;
    }
}

}  // namespace media
}  // namespace harnox
