#include "cli/media/pixel_copy.h"

#include <cstring>

namespace harnox {
namespace media {
namespace {

using Byte = std::uint8_t;

// Row r of a plane, in bytes.
template <typename B>
B* Row(B* base, std::ptrdiff_t pitch, std::ptrdiff_t r) {
    return base + r * pitch;
}

std::size_t Width(std::int32_t w) { return static_cast<std::size_t>(w); }

// Host RGB pixels: blue, green, red (, alpha) in 3 or 4 bytes.
int HostPixelBytes(PixelFormat host) { return host == PixelFormat::RGB32 ? 4 : 3; }

// Moves one row of RGB pixels between the host's order and FFmpeg's
// (packed or planar); toHost picks the direction.
struct RgbRow {
    const PixelLayout& layout;
    int hostBytes;

    void Run(Byte* host, Byte* const planes[4], bool toHost, std::size_t width) const {
        if (layout.arrangement == Arrangement::PackedRgb && layout.pixelBytes == hostBytes &&
            layout.order[0] == 0 && layout.order[1] == 1 && layout.order[2] == 2 &&
            (hostBytes == 3 || layout.order[3] == 3)) {
            if (toHost) std::memcpy(host, planes[0], width * Width(hostBytes));
            else std::memcpy(planes[0], host, width * Width(hostBytes));
            return;
        }
        for (std::size_t x = 0; x < width; ++x) {
            Byte* h = host + x * Width(hostBytes);
            Byte* channel[4];  // B, G, R, A of this pixel on FFmpeg's side; A may be null
            if (layout.arrangement == Arrangement::PlanarRgb) {
                channel[0] = planes[1] + x;
                channel[1] = planes[0] + x;
                channel[2] = planes[2] + x;
                channel[3] = layout.alpha ? planes[3] + x : nullptr;
            } else {
                Byte* p = planes[0] + x * Width(layout.pixelBytes);
                for (int c = 0; c < 4; ++c) channel[c] = layout.order[c] < 0 ? nullptr : p + layout.order[c];
            }
            if (toHost) {
                for (int c = 0; c < 3; ++c) h[c] = *channel[c];
                if (hostBytes == 4) h[3] = channel[3] ? *channel[3] : 255;
            } else {
                for (int c = 0; c < 3; ++c) *channel[c] = h[c];
                if (channel[3]) *channel[3] = hostBytes == 4 ? h[3] : 255;
            }
        }
    }
};

// Host RGB row r is the picture's row height-1-r.
void CopyRgb(const AVFrame& frame, const PixelLayout& layout, Byte* host, std::ptrdiff_t pitch,
             int hostBytes, bool toHost) {
    const RgbRow rows{layout, hostBytes};
    const std::ptrdiff_t h = frame.height;
    for (std::ptrdiff_t r = 0; r < h; ++r) {
        const std::ptrdiff_t y = h - 1 - r;
        Byte* planes[4] = {};
        for (int p = 0; p < 4; ++p)
            if (frame.data[p]) planes[p] = Row(frame.data[p], frame.linesize[p], y);
        rows.Run(Row(host, pitch, r), planes, toHost, Width(frame.width));
    }
}

void PaletteToHost(const AVFrame& frame, const FrameIn& to) {
    // The palette holds 256 native-endian 32-bit ARGB words: B, G, R, A bytes
    // on this little-endian machine, which is the host's RGB32 order.
    const Byte* palette = frame.data[1];
    const std::ptrdiff_t h = frame.height;
    for (std::ptrdiff_t r = 0; r < h; ++r) {
        const Byte* in = Row(frame.data[0], frame.linesize[0], h - 1 - r);
        Byte* out = Row(to.main, to.pitch, r);
        for (std::size_t x = 0; x < Width(frame.width); ++x)
            std::memcpy(out + 4 * x, palette + 4 * std::size_t{in[x]}, 4);
    }
}

// Y rows of a 4:2:0 or 4:2:2 frame whose Y lies in a plane of its own.
template <typename From, typename To>
void CopyPlane(From* from, std::ptrdiff_t fromPitch, To* to, std::ptrdiff_t toPitch,
               std::size_t bytes, std::ptrdiff_t rows) {
    for (std::ptrdiff_t r = 0; r < rows; ++r)
        std::memcpy(Row(to, toPitch, r), Row(from, fromPitch, r), bytes);
}

// 4:2:0 chroma between separate U and V planes (host) and FFmpeg's layout.
void Chroma420(const AVFrame& frame, const PixelLayout& layout, Byte* u, Byte* v,
               std::ptrdiff_t pitch, bool toHost) {
    const std::size_t cw = Width(frame.width / 2);
    const std::ptrdiff_t ch = frame.height / 2;
    if (layout.arrangement == Arrangement::Planar) {
        if (toHost) {
            CopyPlane(frame.data[1], frame.linesize[1], u, pitch, cw, ch);
            CopyPlane(frame.data[2], frame.linesize[2], v, pitch, cw, ch);
        } else {
            CopyPlane(u, pitch, frame.data[1], frame.linesize[1], cw, ch);
            CopyPlane(v, pitch, frame.data[2], frame.linesize[2], cw, ch);
        }
        return;
    }
    for (std::ptrdiff_t r = 0; r < ch; ++r) {
        Byte* pair = Row(frame.data[1], frame.linesize[1], r);
        Byte* ur = Row(u, pitch, r);
        Byte* vr = Row(v, pitch, r);
        for (std::size_t x = 0; x < cw; ++x) {
            Byte* uv = pair + 2 * x;
            if (toHost) {
                ur[x] = uv[layout.order[0]];
                vr[x] = uv[layout.order[1]];
            } else {
                uv[layout.order[0]] = ur[x];
                uv[layout.order[1]] = vr[x];
            }
        }
    }
}

// 4:2:2 between the host's packed Y0 U Y1 V and FFmpeg's layout.
void Yuy2(const AVFrame& frame, const PixelLayout& layout, Byte* host, std::ptrdiff_t pitch,
          bool toHost) {
    const std::size_t pairs = Width(frame.width / 2);
    const std::ptrdiff_t h = frame.height;
    if (layout.arrangement == Arrangement::Packed422 && layout.order[0] == 0 &&
        layout.order[1] == 1) {
        if (toHost) CopyPlane(frame.data[0], frame.linesize[0], host, pitch, 4 * pairs, h);
        else CopyPlane(host, pitch, frame.data[0], frame.linesize[0], 4 * pairs, h);
        return;
    }
    for (std::ptrdiff_t r = 0; r < h; ++r) {
        Byte* packed = Row(host, pitch, r);
        Byte* y = Row(frame.data[0], frame.linesize[0], r);
        Byte* u = frame.data[1] ? Row(frame.data[1], frame.linesize[1], r) : nullptr;
        Byte* v = frame.data[2] ? Row(frame.data[2], frame.linesize[2], r) : nullptr;
        for (std::size_t x = 0; x < pairs; ++x) {
            Byte* p = packed + 4 * x;
            Byte* s[4];  // Y0, U, Y1, V on FFmpeg's side
            switch (layout.arrangement) {
                case Arrangement::Planar:
                    s[0] = y + 2 * x, s[1] = u + x, s[2] = y + 2 * x + 1, s[3] = v + x;
                    break;
                case Arrangement::SemiPlanar:
                    s[0] = y + 2 * x, s[2] = y + 2 * x + 1;
                    s[1] = u + 2 * x + layout.order[0], s[3] = u + 2 * x + layout.order[1];
                    break;
                default:
                    for (int c = 0; c < 4; ++c) s[c] = y + 4 * x + layout.order[c];
                    break;
            }
            for (int c = 0; c < 4; ++c) {
                if (toHost) p[c] = *s[c];
                else *s[c] = p[c];
            }
        }
    }
}

void Copy(const AVFrame& frame, const PixelLayout& layout, const FrameIn& host, PixelFormat hostFormat,
          bool toHost) {
    switch (hostFormat) {
        case PixelFormat::YV12:
        case PixelFormat::I420:
            if (toHost) CopyPlane(frame.data[0], frame.linesize[0], host.main, host.pitch, Width(frame.width), frame.height);
            else CopyPlane(host.main, host.pitch, frame.data[0], frame.linesize[0], Width(frame.width), frame.height);
            Chroma420(frame, layout, host.u, host.v, host.chromaPitch, toHost);
            break;
        case PixelFormat::YUY2:
            Yuy2(frame, layout, host.main, host.pitch, toHost);
            break;
        case PixelFormat::RGB24:
        case PixelFormat::RGB32:
            if (toHost && layout.arrangement == Arrangement::Palette) {
                PaletteToHost(frame, host);
                break;
            }
            CopyRgb(frame, layout, host.main, host.pitch, HostPixelBytes(hostFormat), toHost);
            break;
    }
}

}  // namespace

void CopyToHost(const AVFrame& from, const PixelLayout& layout, const FrameIn& to) {
    Copy(from, layout, to, layout.host, true);
}

void CopyFromHost(const FrameOut& from, PixelFormat host, const PixelLayout& layout, AVFrame& to) {
    // The same moves run the other way; the host's bytes are only read.
    FrameIn memory;
    memory.main = const_cast<Byte*>(from.main);
    memory.pitch = from.pitch;
    memory.u = const_cast<Byte*>(from.u);
    memory.v = const_cast<Byte*>(from.v);
    memory.chromaPitch = from.chromaPitch;
    Copy(to, layout, memory, host, false);
}

}  // namespace media
}  // namespace harnox
