// Turning and mirroring a plane of samples, as a picture's display rotation
// asks where the container that gets it cannot say so.
#pragma once

#include <cstddef>
#include <cstdint>

namespace harnox {

// Where each written sample comes from: with transpose the written plane is
// the source's height wide and its width high, and written (x, y) reads the
// source at (y, x); flipX then counts that source column from the right,
// flipY that source row from the bottom. These three cover every turn by a
// multiple of 90 degrees, mirrored or not: clockwise 90 is transpose with
// flipY, 180 is flipX with flipY.
struct PlaneOrientation {
    bool transpose = false;
    bool flipX = false;
    bool flipY = false;

    bool Identity() const { return !transpose && !flipX && !flipY; }
};

// Copies the width x height samples of sampleBytes bytes each at src (rows
// srcPitch apart) into dst (rows dstPitch apart) turned as orientation says.
// dst overlaps nothing of src.
void OrientPlane(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::int32_t width,
                 std::int32_t height, std::int32_t sampleBytes, PlaneOrientation orientation,
                 std::uint8_t* dst, std::ptrdiff_t dstPitch);

}  // namespace harnox
