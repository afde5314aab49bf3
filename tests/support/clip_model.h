// Clips held in memory the way the frame server holds them, their stream
// encodings, and what the filter makes of them by the core's ProcessFrame.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/process_frame.h"

namespace harnox {
namespace test {

enum class StreamKind { Y4m420, Y4m422, Ppm, PamRgb, PamRgba };

const char* KindName(StreamKind kind);

// One frame with tight pitches: main is the Y plane or the packed pixels
// (RGB bottom-up, blue first), u and v the 4:2:0 chroma planes.
struct MemoryFrame {
    std::vector<std::uint8_t> main, u, v;
};

struct Clip {
    StreamKind kind;
    int width, height;
    std::vector<MemoryFrame> frames;
    // The Y4M header's interlacing tag: progressive unless a test says otherwise.
    std::string interlacing = "Ip";
};

// Gentle gradients with noise, so that samples fall both within and beyond
// the tolerance.
Clip MakeClip(StreamKind kind, int width, int height, int frameCount, std::uint32_t seed);

// The stream bytes: Y4M with a header carrying rate, the clip's interlacing,
// pixel ratio and an X tag; PPM and PAM images as the command writes them.
std::string Encode(const Clip& clip);
std::string Y4mHeader(const Clip& clip);
// The bytes of frame k alone, its FRAME line or image header included.
std::string EncodeFrame(const Clip& clip, std::size_t k);

// Every frame through ProcessFrame with the reference line pass.
Clip Filter(const Clip& clip, const Settings& settings);

}  // namespace test
}  // namespace harnox
