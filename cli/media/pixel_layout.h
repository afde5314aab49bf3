// How each FFmpeg pixel format the library takes lays out its samples, and
// the host format it maps to without loss: copying or reordering only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/media/ffmpeg.h"
#include "cli/media/sample_lanes.h"
#include "cli/streams/stream_info.h"

namespace harnox {
namespace media {

using cli::FrameIn;
using cli::FrameOut;
using cli::PixelFormat;

enum class Arrangement {
    Lanes,      // each component a lane of samples (sample_lanes.h)
    PackedRgb,  // 8 bits: one pixel in 3 or 4 bytes in some order
    PlanarRgb,  // 8 bits: G, B, R (, A) planes into packed host RGB
    Palette,    // one byte per pixel indexing 256 BGRA entries
};

// Where one component lies in an FFmpeg frame and in the host frame.
struct Lane {
    int plane;                // FFmpeg's
    std::ptrdiff_t offset;    // bytes into a row of FFmpeg's plane
    std::ptrdiff_t step;      // bytes between samples there
    int hostPlane;            // index in the host format's planes
    std::ptrdiff_t hostOffset;  // bytes into a pixel of a packed host plane
};

struct PixelLayout {
    AVPixelFormat av;
    PixelFormat host;  // YV12 stands for 4:2:0 as YV12 or I420
    Arrangement arrangement;
    // PackedRgb: byte offsets of B, G, R, A (-1: no alpha) in a pixel.
    int order[4];
    int pixelBytes;  // PackedRgb only
    bool alpha;      // carries alpha that means something
    // Lanes: the sample storage and one lane per component the format has;
    // host planes no lane fills are filler (neutral chroma, opaque alpha).
    SampleFormat sample{};
    int laneCount = 0;
    Lane lanes[4]{};
};

// The layout of a format the library reads, if it reads it: every format of
// 8 to 16-bit integer samples a whole byte or word each, derived from
// FFmpeg's description of it.
std::optional<PixelLayout> ReadableLayout(AVPixelFormat format);

// Why a format is refused and what is taken instead, for the message.
std::string RefusalFor(AVPixelFormat format);

// The formats a host frame can be written as without loss, best first:
// preferred (the input's own format) when it is one of them. With alpha
// false, an RGB32 frame's fourth byte means nothing and may be dropped.
std::vector<AVPixelFormat> WritableFormats(PixelFormat host, bool alpha, AVPixelFormat preferred);

// The layout for writing host frames as format (one of WritableFormats).
PixelLayout LayoutOf(AVPixelFormat format);

// Name of a pixel format as FFmpeg spells it.
std::string FormatName(AVPixelFormat format);

}  // namespace media
}  // namespace harnox
