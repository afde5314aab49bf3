// How each FFmpeg pixel format the library takes lays out its samples, and
// the host format it maps to without loss: copying or reordering only.
#pragma once

#include <string>
#include <vector>

#include "cli/media/ffmpeg.h"
#include "cli/streams/stream_info.h"

namespace harnox {
namespace media {

using cli::FrameIn;
using cli::FrameOut;
using cli::PixelFormat;

enum class Arrangement {
    Planar,      // Y, U, V planes
    SemiPlanar,  // Y plane, then U and V interleaved in one plane
    Packed422,   // two pixels in four bytes: Y0, U, Y1, V in some order
    PackedRgb,   // one pixel in 3 or 4 bytes in some order
    PlanarRgb,   // G, B, R (, A) planes
    Palette,     // one byte per pixel indexing 256 BGRA entries
};

struct PixelLayout {
    AVPixelFormat av;
    PixelFormat host;  // YV12 stands for 4:2:0 as YV12 or I420
    Arrangement arrangement;
    // Byte offsets: SemiPlanar U, V in a pair; Packed422 Y0, U, Y1, V in four
    // bytes; PackedRgb B, G, R, A (-1: no alpha) in a pixel.
    int order[4];
    int pixelBytes;  // PackedRgb only
    bool alpha;      // carries alpha that means something
};

// The layout of a format the library reads, or null.
const PixelLayout* ReadableLayout(AVPixelFormat format);

// Why a format is refused and what is taken instead, for the message.
std::string RefusalFor(AVPixelFormat format);

// The formats a host frame can be written as without loss, best first:
// preferred (the input's own format) when it is one of them. With alpha
// false, an RGB32 frame's fourth byte means nothing and may be dropped.
std::vector<AVPixelFormat> WritableFormats(PixelFormat host, bool alpha, AVPixelFormat preferred);

// The layout for writing host frames as format (one of WritableFormats).
const PixelLayout& LayoutOf(AVPixelFormat format);

// Name of a pixel format as FFmpeg spells it.
std::string FormatName(AVPixelFormat format);

}  // namespace media
}  // namespace harnox
