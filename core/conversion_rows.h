// The conversions of core/conversions.h for a part of one row, one pixel at
// a time, as every scalar path writes them: the plain loops and the tails of
// the vector versions (x86/conversions.h). Internal to each file that
// includes it, so that a copy built with one instruction set's flags never
// stands in for another's.
#pragma once

#include <cstddef>
#include <cstdint>

namespace harnox {
namespace {

// Pairs first .. pairs - 1 of a YUY2 row from its planes' rows.
inline void PackPairs(const std::uint8_t* y, const std::uint8_t* u, const std::uint8_t* v,
                      std::uint8_t* out, std::ptrdiff_t first, std::ptrdiff_t pairs) {
    for (std::ptrdiff_t x = first; x < pairs; ++x) {
        out[4 * x] = y[2 * x];
        out[4 * x + 1] = u[x];
        out[4 * x + 2] = y[2 * x + 1];
        out[4 * x + 3] = v[x];
    }
}

// Pairs first .. pairs - 1 of a YUY2 row into its planes' rows.
inline void UnpackPairs(const std::uint8_t* in, std::uint8_t* y, std::uint8_t* u,
                        std::uint8_t* v, std::ptrdiff_t first, std::ptrdiff_t pairs) {
    for (std::ptrdiff_t x = first; x < pairs; ++x) {
        y[2 * x] = in[4 * x];
        u[x] = in[4 * x + 1];
        y[2 * x + 1] = in[4 * x + 2];
        v[x] = in[4 * x + 3];
    }
}

// Pixels first .. width - 1 with their first and third bytes traded; in may
// be out.
inline void SwapPixels(const std::uint8_t* in, std::uint8_t* out, std::int32_t bytesPerPixel,
                       std::ptrdiff_t first, std::ptrdiff_t width) {
    for (std::ptrdiff_t x = first; x < width; ++x) {
        const std::ptrdiff_t at = x * bytesPerPixel;
        const std::uint8_t firstByte = in[at], thirdByte = in[at + 2];
        out[at] = thirdByte;
        out[at + 1] = in[at + 1];
        out[at + 2] = firstByte;
        if (bytesPerPixel == 4) out[at + 3] = in[at + 3];
    }
}

// Pixels first .. width - 1 of an RGB row into the rows of their first three
// bytes.
inline void SplitPixels(const std::uint8_t* in, std::int32_t bytesPerPixel, std::uint8_t* first,
                        std::uint8_t* second, std::uint8_t* third, std::ptrdiff_t from,
                        std::ptrdiff_t width) {
    for (std::ptrdiff_t x = from; x < width; ++x) {
        const std::ptrdiff_t at = x * bytesPerPixel;
        first[x] = in[at];
        second[x] = in[at + 1];
        third[x] = in[at + 2];
    }
}

// Pixels from .. width - 1 of an RGB row from the rows of their first three
// bytes; a fourth byte comes from the same place in fourth.
inline void MergePixels(const std::uint8_t* first, const std::uint8_t* second,
                        const std::uint8_t* third, const std::uint8_t* fourth, std::uint8_t* out,
                        std::int32_t bytesPerPixel, std::ptrdiff_t from, std::ptrdiff_t width) {
    for (std::ptrdiff_t x = from; x < width; ++x) {
        const std::ptrdiff_t at = x * bytesPerPixel;
        out[at] = first[x];
        out[at + 1] = second[x];
        out[at + 2] = third[x];
        if (bytesPerPixel == 4) out[at + 3] = fourth[at + 3];
    }
}

}  // namespace
}  // namespace harnox
