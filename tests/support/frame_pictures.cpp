/*
 * Helpers over host frames: a VideoInfo at a fixed 25/1 rate, the list of planes a format has, and
 * seeded fills and row-by-row comparisons. Filling and comparing walk each plane from PlanesOf
 * over GetRowSize bytes per row, so bytes between the row size and the pitch are neither written
 * nor compared. MakeFilledFrame ties NewVideoFrame to FillPseudoRandom, and two frames filled with
 * one seed and format hold the same picture, which SamePicture confirms.
 */
#include "frame_pictures.h"

#include <cstring>
#include <random>
#include <stdexcept>

namespace harnox {
namespace test {

VideoInfo Video(int pixelType, int width, int height, int frames) {
    // Only format, size, frame count and rate are set here; every other field keeps the value
    // VideoInfo starts with.
    VideoInfo vi;
    vi.pixel_type = pixelType;
    vi.width = width;
    vi.height = height;
    vi.num_frames = frames;
    vi.fps_numerator = 25;
    vi.fps_denominator = 1;
    return vi;
}

std::vector<int> PlanesOf(const VideoInfo& vi) {
    // Alpha formats are tested first, since they are also planar and the next test would drop
    // PLANAR_A.
    if (vi.IsYUVA() || vi.IsPlanarRGBA()) return {PLANAR_Y, PLANAR_U, PLANAR_V, PLANAR_A};
    if (vi.IsPlanar()) return {PLANAR_Y, PLANAR_U, PLANAR_V};
    return {0};
}

void FillPseudoRandom(const VideoInfo& vi, const PVideoFrame& frame, std::uint32_t seed) {
    std::mt19937 generator(seed);
    if (vi.ComponentSize() == 2) {
        // Two-byte samples are drawn within the format's depth, so 10 bits gives 0..1023. memcpy
        // stores each one in native byte order without an aligned 16-bit access.
        std::uniform_int_distribution<int> sample(0, (1 << vi.BitsPerComponent()) - 1);
        for (const int plane : PlanesOf(vi)) {
            BYTE* base = frame->GetWritePtr(plane);
            // A null write pointer is taken to mean the frame is not writable, and the fill stops
            // before touching any plane further.
            if (!base) throw std::logic_error("FillPseudoRandom: the frame is not writable");
            const std::ptrdiff_t pitch = frame->GetPitch(plane);
            for (int y = 0; y < frame->GetHeight(plane); ++y)
                for (int x = 0; x < frame->GetRowSize(plane) / 2; ++x) {
                    const std::uint16_t value = static_cast<std::uint16_t>(sample(generator));
                    std::memcpy(base + y * pitch + 2 * x, &value, sizeof value);
                }
        }
        return;
    }
    // One-byte formats draw every byte from 0..255.
    std::uniform_int_distribution<int> byte(0, 255);
    for (const int plane : PlanesOf(vi)) {
        BYTE* base = frame->GetWritePtr(plane);
        if (!base) throw std::logic_error("FillPseudoRandom: the frame is not writable");
        const std::ptrdiff_t pitch = frame->GetPitch(plane);
        for (int y = 0; y < frame->GetHeight(plane); ++y)
            for (int x = 0; x < frame->GetRowSize(plane); ++x)
                base[y * pitch + x] = static_cast<BYTE>(byte(generator));
    }
}

PVideoFrame MakeFilledFrame(IScriptEnvironment& env, const VideoInfo& vi, std::uint32_t seed,
                            int align) {
    PVideoFrame frame = env.NewVideoFrame(vi, align);
    FillPseudoRandom(vi, frame, seed);
    return frame;
}

bool SamePicture(const VideoInfo& vi, const VideoFrame& a, const VideoFrame& b) {
    for (const int plane : PlanesOf(vi)) {
        const int rowSize = a.GetRowSize(plane);
        const int height = a.GetHeight(plane);
        // Plane sizes are checked before any row is read, so frames of different sizes compare
        // unequal. Only rowSize bytes per row are compared, so differing padding does not matter.
        if (rowSize != b.GetRowSize(plane) || height != b.GetHeight(plane)) return false;
        for (int y = 0; y < height; ++y) {
            const BYTE* rowA = a.GetReadPtr(plane) + static_cast<std::ptrdiff_t>(y) * a.GetPitch(plane);
            const BYTE* rowB = b.GetReadPtr(plane) + static_cast<std::ptrdiff_t>(y) * b.GetPitch(plane);
            if (std::memcmp(rowA, rowB, static_cast<std::size_t>(rowSize)) != 0) return false;
        }
    }
    return true;
}

}  // namespace test
}  // namespace harnox
