// Small helpers over host frames for tests: which planes a format has, and
// filling and comparing the picture bytes (never the padding up to the pitch).
#pragma once

#include <cstdint>
#include <vector>

#include "host/interface.h"

namespace harnox {
namespace test {

// A clip of that format and size, at 25 frames a second.
VideoInfo Video(int pixelType, int width, int height, int frames = 3);

// {0} for packed formats, {PLANAR_Y, PLANAR_U, PLANAR_V} for planar ones,
// and PLANAR_A after them for those with alpha (a plane a type lacks has no
// rows).
std::vector<int> PlanesOf(const VideoInfo& vi);

// Writes bytes from a generator seeded with seed into every picture byte of
// every plane (samples of vi's depth when they take two bytes). The frame must be writable (held once, as NewVideoFrame
// returns it); throws std::logic_error otherwise.
void FillPseudoRandom(const VideoInfo& vi, const PVideoFrame& frame, std::uint32_t seed);

// A new frame of vi from env with rows aligned to align, filled by
// FillPseudoRandom.
PVideoFrame MakeFilledFrame(IScriptEnvironment& env, const VideoInfo& vi, std::uint32_t seed,
                            int align = 16);

// True when both frames have the same plane sizes and picture bytes.
bool SamePicture(const VideoInfo& vi, const VideoFrame& a, const VideoFrame& b);

}  // namespace test
}  // namespace harnox
