#include "cli/media/pixel_layout.h"

#include <algorithm>
#include <stdexcept>

namespace harnox {
namespace media {
namespace {

using A = Arrangement;
using P = PixelFormat;

// Every format the library reads or writes. Reading takes each of them;
// writing offers the ones WritableFormats lists for the host format.
const PixelLayout kLayouts[] = {
    {AV_PIX_FMT_YUV420P, P::YV12, A::Planar, {}, 0, false},
    {AV_PIX_FMT_YUVJ420P, P::YV12, A::Planar, {}, 0, false},
    {AV_PIX_FMT_NV12, P::YV12, A::SemiPlanar, {0, 1}, 0, false},
    {AV_PIX_FMT_NV21, P::YV12, A::SemiPlanar, {1, 0}, 0, false},
    {AV_PIX_FMT_YUV422P, P::YUY2, A::Planar, {}, 0, false},
    {AV_PIX_FMT_YUVJ422P, P::YUY2, A::Planar, {}, 0, false},
    {AV_PIX_FMT_YUYV422, P::YUY2, A::Packed422, {0, 1, 2, 3}, 0, false},
    {AV_PIX_FMT_UYVY422, P::YUY2, A::Packed422, {1, 0, 3, 2}, 0, false},
    {AV_PIX_FMT_BGR24, P::RGB24, A::PackedRgb, {0, 1, 2, -1}, 3, false},
    {AV_PIX_FMT_RGB24, P::RGB24, A::PackedRgb, {2, 1, 0, -1}, 3, false},
    {AV_PIX_FMT_GBRP, P::RGB24, A::PlanarRgb, {}, 0, false},
    {AV_PIX_FMT_BGRA, P::RGB32, A::PackedRgb, {0, 1, 2, 3}, 4, true},
    {AV_PIX_FMT_RGBA, P::RGB32, A::PackedRgb, {2, 1, 0, 3}, 4, true},
    {AV_PIX_FMT_ARGB, P::RGB32, A::PackedRgb, {3, 2, 1, 0}, 4, true},
    {AV_PIX_FMT_ABGR, P::RGB32, A::PackedRgb, {1, 2, 3, 0}, 4, true},
    {AV_PIX_FMT_BGR0, P::RGB32, A::PackedRgb, {0, 1, 2, -1}, 4, false},
    {AV_PIX_FMT_RGB0, P::RGB32, A::PackedRgb, {2, 1, 0, -1}, 4, false},
    {AV_PIX_FMT_0RGB, P::RGB32, A::PackedRgb, {3, 2, 1, -1}, 4, false},
    {AV_PIX_FMT_0BGR, P::RGB32, A::PackedRgb, {1, 2, 3, -1}, 4, false},
    {AV_PIX_FMT_GBRAP, P::RGB32, A::PlanarRgb, {}, 0, true},
    {AV_PIX_FMT_PAL8, P::RGB32, A::Palette, {}, 0, true},
};

const char kAccepted[] =
    "harnox takes 8-bit 4:2:0 (yuv420p, yuvj420p, nv12, nv21), 4:2:2 (yuv422p, yuvj422p, "
    "yuyv422, uyvy422) and RGB (bgr24, rgb24, gbrp, bgra, bgr0, rgba, rgb0, argb, "
    "abgr, 0rgb, 0bgr, gbrap, pal8)";

std::string Reason(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (!d) return "unknown";
    if (d->flags & (AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM)) return "not plain samples";
    if (d->flags & AV_PIX_FMT_FLAG_FLOAT) return "floating point";
    if (d->comp[0].depth > 8) return std::to_string(d->comp[0].depth) + " bits";
    if (d->nb_components <= 2) return "gray";
    if (d->flags & AV_PIX_FMT_FLAG_ALPHA) return "with an alpha plane";
    if (d->flags & AV_PIX_FMT_FLAG_RGB) return "an RGB layout not taken";
    if (d->log2_chroma_w == 0 && d->log2_chroma_h == 0) return "4:4:4";
    if (d->log2_chroma_w == 0 && d->log2_chroma_h == 1) return "4:4:0";
    if (d->log2_chroma_w == 2 && d->log2_chroma_h == 0) return "4:1:1";
    if (d->log2_chroma_w == 2) return "4:1:0";
    return "a layout not taken";
}

bool Has(const std::vector<AVPixelFormat>& list, AVPixelFormat format) {
    return std::find(list.begin(), list.end(), format) != list.end();
}

}  // namespace

const PixelLayout* ReadableLayout(AVPixelFormat format) {
    for (const PixelLayout& layout : kLayouts)
        if (layout.av == format) return &layout;
    return nullptr;
}

std::string RefusalFor(AVPixelFormat format) {
    return "the video's pixel format " + FormatName(format) + " (" + Reason(format) +
           ") is not supported; " + kAccepted;
}

std::vector<AVPixelFormat> WritableFormats(PixelFormat host, bool alpha, AVPixelFormat preferred) {
    std::vector<AVPixelFormat> formats;
    switch (host.layout) {
        case cli::Layout::YUV420:
        case cli::Layout::YUV420UFirst:
            formats = {AV_PIX_FMT_YUV420P, AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_NV12, AV_PIX_FMT_NV21};
            break;
        case cli::Layout::YUY2:
            formats = {AV_PIX_FMT_YUV422P, AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUYV422,
                       AV_PIX_FMT_UYVY422};
            break;
        case cli::Layout::BGR:
            // An opaque fourth byte adds nothing and loses nothing.
            formats = {AV_PIX_FMT_BGR24, AV_PIX_FMT_RGB24, AV_PIX_FMT_GBRP, AV_PIX_FMT_BGR0,
                       AV_PIX_FMT_RGB0,  AV_PIX_FMT_0RGB,  AV_PIX_FMT_0BGR};
            break;
        case cli::Layout::BGRA:
            if (alpha) {
                formats = {AV_PIX_FMT_BGRA, AV_PIX_FMT_RGBA, AV_PIX_FMT_ARGB, AV_PIX_FMT_ABGR,
                           AV_PIX_FMT_GBRAP};
            } else {
                // The fourth byte means nothing: formats without it come first.
                formats = {AV_PIX_FMT_BGR0, AV_PIX_FMT_RGB0,  AV_PIX_FMT_0RGB, AV_PIX_FMT_0BGR,
                           AV_PIX_FMT_GBRP, AV_PIX_FMT_BGR24, AV_PIX_FMT_RGB24, AV_PIX_FMT_BGRA,
                           AV_PIX_FMT_RGBA, AV_PIX_FMT_ARGB,  AV_PIX_FMT_ABGR, AV_PIX_FMT_GBRAP};
            }
            break;
        default:
            break;  // nothing is written in the other layouts yet
    }
    if (Has(formats, preferred)) {
        formats.erase(std::find(formats.begin(), formats.end(), preferred));
        formats.insert(formats.begin(), preferred);
    }
    return formats;
}

const PixelLayout& LayoutOf(AVPixelFormat format) {
    const PixelLayout* layout = ReadableLayout(format);
    if (!layout) throw std::logic_error("no layout for " + FormatName(format));
    return *layout;
}

std::string FormatName(AVPixelFormat format) {
    const char* name = av_get_pix_fmt_name(format);
    return name ? name : "unknown (" + std::to_string(static_cast<int>(format)) + ")";
}

}  // namespace media
}  // namespace harnox
