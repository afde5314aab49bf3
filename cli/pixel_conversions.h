// The byte rearrangements between the stream layouts and the frame server's
// frames, each one call over a whole picture with explicit addresses,
// pitches and sizes, so that a faster version can stand in for any of them.
// Pitches are in bytes and may be negative (a picture walked bottom-up).
#pragma once

#include <cstddef>
#include <cstdint>

namespace harnox {
namespace cli {

// Planar 4:2:2 (Y of width samples a row, U and V of width / 2) into YUY2
// pixel pairs: Y0 U Y1 V. width is even.
void PackYuy2(const std::uint8_t* y, std::ptrdiff_t yPitch, const std::uint8_t* u,
              const std::uint8_t* v, std::ptrdiff_t chromaPitch, std::uint8_t* yuy2,
              std::ptrdiff_t yuy2Pitch, std::size_t width, std::size_t height);

// The reverse of PackYuy2.
void UnpackYuy2(const std::uint8_t* yuy2, std::ptrdiff_t yuy2Pitch, std::uint8_t* y,
                std::ptrdiff_t yPitch, std::uint8_t* u, std::uint8_t* v,
                std::ptrdiff_t chromaPitch, std::size_t width, std::size_t height);

// Trades the first and third byte of each pixel in place (red and blue);
// pixelBytes is 3 or 4, and a fourth byte (alpha) stays.
void SwapRgbRows(std::uint8_t* rows, std::ptrdiff_t pitch, std::size_t width,
                 std::size_t height, std::size_t pixelBytes);

// As SwapRgbRows, from one picture into another; a negative pitch on either
// side flips the rows.
void CopySwapRgbRows(const std::uint8_t* in, std::ptrdiff_t inPitch, std::uint8_t* out,
                     std::ptrdiff_t outPitch, std::size_t width, std::size_t height,
                     std::size_t pixelBytes);

}  // namespace cli
}  // namespace harnox
