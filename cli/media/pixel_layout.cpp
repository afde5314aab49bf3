/*
 * Turns an FFmpeg pixel format into a PixelLayout that says where each sample lies and which host
 * format holds it without loss. ReadableLayout first looks in a fixed table of 8-bit RGB formats
 * and otherwise derives the layout from FFmpeg's descriptor: it refuses formats that are not plain
 * integer samples, picks the host layout and depth, then records one lane per component.
 * WritableFormats goes the other way. It scans every descriptor for formats that derive to a given
 * host format and ranks them by plainness. RefusalFor explains a refused format.
 */
#include "cli/media/pixel_layout.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <stdexcept>

namespace harnox {
namespace media {
namespace {

using A = Arrangement;
using P = PixelFormat;

// The 8-bit RGB formats, which the host takes as packed RGB24 or RGB32
// through the core's conversions. Every other format is derived from
// FFmpeg's description (Derive).
const PixelLayout kRgbLayouts[] = {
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

// RefusalFor appends this to each refusal, after the format's name and the cause from Reason.
const char kAccepted[] =
    "harnox takes video of 8 to 16-bit integer samples: YUV 4:2:0, 4:2:2, 4:4:4, 4:1:1 and "
    "4:4:0 (planar, semi-planar or packed, with or without alpha), grey (with or without "
    "alpha), RGB (planar or packed, with or without alpha) and pal8";

using cli::Layout;

// Descriptors that claim a fixed step where the samples lie irregularly.
bool Irregular(const AVPixFmtDescriptor& d) { return std::strcmp(d.name, "uyyvyy411") == 0; }

// Whether every component is a whole byte or a whole little- or big-endian
// word, of one depth from 8 to 16 bits.
bool WholeSamples(const AVPixFmtDescriptor& d) {
    // The word size follows comp 0's depth. At 10 bits that gives 2 bytes, so each component needs
    // depth 10, a shift of at most 6, and an even offset and step. A 12-bit sample shifted by 6
    // would need 18 bits and fails.
    const int bits = d.comp[0].depth;
    if (bits < 8 || bits > 16) return false;
    const int bytes = bits > 8 ? 2 : 1;
    for (int c = 0; c < d.nb_components; ++c) {
        const AVComponentDescriptor& k = d.comp[c];
        if (k.depth != bits || k.shift + k.depth > 8 * bytes || k.offset % bytes != 0 ||
            k.step % bytes != 0 || k.step < bytes)
            return false;
    }
    return true;
}

// One component is grey, and two are grey plus alpha only when the alpha flag is set. Four
// components without that flag are refused. Chroma log2 (1,1) is 4:2:0, (1,0) is 4:2:2 and (0,0)
// is 4:4:4; 4:1:1 (2,0) and 4:4:0 (0,1) exist only without alpha, and any other pair is refused.
std::optional<Layout> YuvLayout(const AVPixFmtDescriptor& d) {
    const bool alpha = (d.flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    if (d.nb_components == 1) return Layout::Grey;
    if (d.nb_components == 2) return alpha ? std::optional<Layout>(Layout::GreyAlpha) : std::nullopt;
    if (d.nb_components == 4 && !alpha) return std::nullopt;
    const int w = d.log2_chroma_w;
    const int h = d.log2_chroma_h;
    if (w == 1 && h == 1) return alpha ? Layout::YUVA420 : Layout::YUV420;
    if (w == 1 && h == 0) return alpha ? Layout::YUVA422 : Layout::YUV422;
    if (w == 0 && h == 0) return alpha ? Layout::YUVA444 : Layout::YUV444;
    if (alpha) return std::nullopt;
    if (w == 2 && h == 0) return Layout::YUV411;
    if (w == 0 && h == 1) return Layout::YUV440;
    return std::nullopt;
}

// Four components without the alpha flag are refused. Otherwise only planarity and alpha choose
// the host layout, because the lanes record where each component lies whatever FFmpeg's byte
// order.
std::optional<Layout> RgbLayout(const AVPixFmtDescriptor& d) {
    const bool alpha = (d.flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
    if (d.nb_components == 4 && !alpha) return std::nullopt;
    if (d.flags & AV_PIX_FMT_FLAG_PLANAR) return alpha ? Layout::RGBAP : Layout::RGBP;
    return alpha ? Layout::BGRA : Layout::BGR;
}

// The role of FFmpeg's component c: Y, U, V, A; R, G, B, A; or Y, A.
cli::PlaneRole RoleOf(const AVPixFmtDescriptor& d, int c) {
    using R = cli::PlaneRole;
    // Indexed by component number, so c must be below nb_components, which is at most 4.
    static constexpr R kYuv[] = {R::Y, R::U, R::V, R::A};
    static constexpr R kRgb[] = {R::R, R::G, R::B, R::A};
    if (d.flags & AV_PIX_FMT_FLAG_RGB) return kRgb[c];
    if (d.nb_components == 2) return c == 0 ? R::Y : R::A;
    return kYuv[c];
}

// A packed host pixel holds blue, green, red, alpha in this order.
int PackedIndex(cli::PlaneRole role) {
    // Any role other than B, G or R takes slot 3, the alpha byte or word.
    switch (role) {
        case cli::PlaneRole::B: return 0;
        case cli::PlaneRole::G: return 1;
        case cli::PlaneRole::R: return 2;
        default: return 3;
    }
}

// Refuses hardware, bitstream, float, Bayer, palette, XYZ, irregular and non-whole-sample
// descriptors before looking at the layout. Lanes for a packed host point at an offset inside the
// single host pixel. For a planar host they name the non-filler plane of the same role, and one
// component without such a plane refuses the whole format.
std::optional<PixelLayout> Derive(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    constexpr auto kNotSamples = AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_FLOAT |
                                 AV_PIX_FMT_FLAG_BAYER | AV_PIX_FMT_FLAG_PAL;
    if (!d || (d->flags & kNotSamples) || std::strncmp(d->name, "xyz", 3) == 0 || Irregular(*d) ||
        !WholeSamples(*d))
        return std::nullopt;
    const std::optional<Layout> layout = (d->flags & AV_PIX_FMT_FLAG_RGB) ? RgbLayout(*d) : YuvLayout(*d);
    if (!layout) return std::nullopt;
    // WholeSamples already made every component share comp 0's depth, and Valid rejects pairs of
    // layout and depth the host lacks.
    const PixelFormat host{*layout, static_cast<std::uint8_t>(d->comp[0].depth)};
    if (!host.Valid()) return std::nullopt;
    PixelLayout result{format, host, A::Lanes, {}, 0, (d->flags & AV_PIX_FMT_FLAG_ALPHA) != 0};
    const int bytes = host.SampleBytes();
    // Byte order only matters for 2-byte words, so an 8-bit format never counts as big-endian.
    result.sample = {bytes, d->comp[0].shift, (d->flags & AV_PIX_FMT_FLAG_BE) != 0 && bytes == 2};
    result.laneCount = d->nb_components;
    for (int c = 0; c < d->nb_components; ++c) {
        const AVComponentDescriptor& k = d->comp[c];
        Lane& lane = result.lanes[c];
        lane.plane = k.plane;
        lane.offset = k.offset;
        lane.step = k.step;
        const cli::PlaneRole role = RoleOf(*d, c);
        if (host.IsPacked()) {
            lane.hostPlane = 0;
            // With 16-bit samples, for example, red lands at byte 4 of the 8-byte host pixel and
            // alpha at byte 6.
            lane.hostOffset = PackedIndex(role) * bytes;
            continue;
        }
        lane.hostPlane = -1;
        for (int p = 0; p < host.PlaneCount(); ++p)
            if (host.Plane(p).role == role && !host.Plane(p).filler) lane.hostPlane = p;
        if (lane.hostPlane < 0) return std::nullopt;
    }
    return result;
}

// Listed before others: dense, little-endian, unshifted planes first.
int Plainness(const PixelLayout& layout) {
    // Scores range from 0 to 7: 1 if any lane is interleaved, 2 if shifted, 4 if big-endian. A
    // format with interleaved chroma and samples shifted by 6 scores 1 + 2 = 3, so it ranks ahead
    // of every big-endian format, which scores at least 4.
    int score = 0;
    for (int c = 0; c < layout.laneCount; ++c)
        if (layout.lanes[c].step != layout.sample.bytes) score = 1;
    if (layout.sample.shift != 0) score += 2;
    if (layout.sample.bigEndian) score += 4;
    return score;
}

// Derive only ever yields YUV420, so YUV420UFirst is compared as YUV420 and a host frame in either
// chroma order finds the same FFmpeg formats.
bool SameHost(PixelFormat a, PixelFormat b) {
    auto plain = [](PixelFormat f) {
        if (f.layout == cli::Layout::YUV420UFirst) f.layout = cli::Layout::YUV420;
        return f;
    };
    return plain(a) == plain(b);
}

std::vector<AVPixelFormat> DerivedFormats(PixelFormat host) {
    std::vector<std::pair<int, AVPixelFormat>> found;
    for (const AVPixFmtDescriptor* d = av_pix_fmt_desc_next(nullptr); d; d = av_pix_fmt_desc_next(d)) {
        const AVPixelFormat format = av_pix_fmt_desc_get_id(d);
        const std::optional<PixelLayout> layout = Derive(format);
        if (layout && SameHost(layout->host, host)) found.emplace_back(Plainness(*layout), format);
    }
    // The sort is stable, so formats of equal plainness keep FFmpeg's descriptor order.
    std::stable_sort(found.begin(), found.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<AVPixelFormat> formats;
    for (const auto& f : found) formats.push_back(f.second);
    return formats;
}

// The checks run in a fixed order and the first hit names the cause. A depth above 16 is reported
// as its bit count before any packing test. A depth below 8 fails WholeSamples and so reads as
// bit-packed.
std::string Reason(AVPixelFormat format) {
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (!d) return "unknown";
    if (d->flags & (AV_PIX_FMT_FLAG_HWACCEL)) return "not plain samples";
    if (d->flags & AV_PIX_FMT_FLAG_FLOAT) return "floating point";
    if (d->flags & AV_PIX_FMT_FLAG_BAYER) return "Bayer";
    if (d->flags & AV_PIX_FMT_FLAG_PAL) return "a palette";
    if (d->comp[0].depth > 16) return std::to_string(d->comp[0].depth) + " bits";
    if (d->flags & AV_PIX_FMT_FLAG_BITSTREAM || !WholeSamples(*d) || Irregular(*d)) return "bit-packed";
    if (std::strncmp(d->name, "xyz", 3) == 0) return "XYZ";
    // Chroma quartered both ways passes every earlier check, but YuvLayout has no host layout for
    // it.
    if (d->log2_chroma_w == 2 && d->log2_chroma_h == 2) return "4:1:0";
    return "a layout not taken";
}

bool Has(const std::vector<AVPixelFormat>& list, AVPixelFormat format) {
    return std::find(list.begin(), list.end(), format) != list.end();
}

}  // namespace

// The fixed table is consulted first, so its formats skip Derive. That includes pal8, which Derive
// would refuse for its palette flag.
std::optional<PixelLayout> ReadableLayout(AVPixelFormat format) {
    for (const PixelLayout& layout : kRgbLayouts)
        if (layout.av == format) return layout;
    return Derive(format);
}

std::string RefusalFor(AVPixelFormat format) {
    return "the video's pixel format " + FormatName(format) + " (" + Reason(format) +
           ") is not supported; " + kAccepted;
}

std::vector<AVPixelFormat> WritableFormats(PixelFormat host, bool alpha, AVPixelFormat preferred) {
    std::vector<AVPixelFormat> formats;
    // Only 8-bit BGR and BGRA hosts use the fixed lists. Every other host, including 16-bit BGR
    // and all YUV, reaches the default branch through the YUV444 label and is served by
    // DerivedFormats.
    switch (host.bits == 8 ? host.layout : cli::Layout::YUV444) {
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
            formats = DerivedFormats(host);
            break;
    }
    // The preferred format moves to the front only when it is already listed, so a format that
    // cannot hold the host frame is never offered.
    if (Has(formats, preferred)) {
        formats.erase(std::find(formats.begin(), formats.end(), preferred));
        formats.insert(formats.begin(), preferred);
    }
    return formats;
}

// Throws std::logic_error for any format ReadableLayout refuses, so callers must pass one it
// accepts.
PixelLayout LayoutOf(AVPixelFormat format) {
    const std::optional<PixelLayout> layout = ReadableLayout(format);
    if (!layout) throw std::logic_error("no layout for " + FormatName(format));
    return *layout;
}

std::string FormatName(AVPixelFormat format) {
    const char* name = av_get_pix_fmt_name(format);
    // av_get_pix_fmt_name returns null for an unknown id, and the numeric id is spelt out instead.
    return name ? name : "unknown (" + std::to_string(static_cast<int>(format)) + ")";
}

}  // namespace media
}  // namespace harnox
