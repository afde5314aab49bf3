/*
 * Rearranges bytes between planar YUV and YUY2, and between the two RGB byte orders, row by row.
 * Each row is addressed through its own pitch, so padded and bottom-up pictures need no copy
 * first.
 */
#include "cli/pixel_conversions.h"

#include <utility>

namespace harnox {
namespace cli {
namespace {

// The row index is cast to signed before multiplying, so a negative pitch steps backwards from
// first instead of wrapping around as an unsigned product would.
template <typename Byte>
Byte* Row(Byte* first, std::ptrdiff_t pitch, std::size_t r) {
    return first + static_cast<std::ptrdiff_t>(r) * pitch;
}

}  // namespace

void PackYuy2(const std::uint8_t* y, std::ptrdiff_t yPitch, const std::uint8_t* u,
              const std::uint8_t* v, std::ptrdiff_t chromaPitch, std::uint8_t* yuy2,
              std::ptrdiff_t yuy2Pitch, std::size_t width, std::size_t height) {
    for (std::size_t r = 0; r < height; ++r) {
        std::uint8_t* out = Row(yuy2, yuy2Pitch, r);
        const std::uint8_t* yRow = Row(y, yPitch, r);
        const std::uint8_t* uRow = Row(u, chromaPitch, r);
        const std::uint8_t* vRow = Row(v, chromaPitch, r);
        // One pass per pixel pair: width 640 makes 320 pairs, 1280 bytes of YUY2 per row. U and V
        // rows advance by the same chromaPitch for every luma row, since 4:2:2 halves only the
        // width.
        for (std::size_t x = 0; x < width / 2; ++x) {
            out[4 * x] = yRow[2 * x];
            out[4 * x + 1] = uRow[x];
            out[4 * x + 2] = yRow[2 * x + 1];
            out[4 * x + 3] = vRow[x];
        }
    }
}

void UnpackYuy2(const std::uint8_t* yuy2, std::ptrdiff_t yuy2Pitch, std::uint8_t* y,
                std::ptrdiff_t yPitch, std::uint8_t* u, std::uint8_t* v,
                std::ptrdiff_t chromaPitch, std::size_t width, std::size_t height) {
    for (std::size_t r = 0; r < height; ++r) {
        const std::uint8_t* in = Row(yuy2, yuy2Pitch, r);
        std::uint8_t* yRow = Row(y, yPitch, r);
        std::uint8_t* uRow = Row(u, chromaPitch, r);
        std::uint8_t* vRow = Row(v, chromaPitch, r);
        // Each 4-byte group Y0 U Y1 V splits back into two luma samples and one U and one V
        // sample.
        for (std::size_t x = 0; x < width / 2; ++x) {
            yRow[2 * x] = in[4 * x];
            uRow[x] = in[4 * x + 1];
            yRow[2 * x + 1] = in[4 * x + 2];
            vRow[x] = in[4 * x + 3];
        }
    }
}

void SwapRgbRows(std::uint8_t* rows, std::ptrdiff_t pitch, std::size_t width,
                 std::size_t height, std::size_t pixelBytes) {
    for (std::size_t r = 0; r < height; ++r) {
        std::uint8_t* pixel = Row(rows, pitch, r);
        // pixel steps by pixelBytes and only bytes 0 and 2 move, so a fourth byte is never
        // touched.
        for (std::size_t x = 0; x < width; ++x, pixel += pixelBytes) std::swap(pixel[0], pixel[2]);
    }
}

void CopySwapRgbRows(const std::uint8_t* in, std::ptrdiff_t inPitch, std::uint8_t* out,
                     std::ptrdiff_t outPitch, std::size_t width, std::size_t height,
                     std::size_t pixelBytes) {
    const std::size_t rowBytes = width * pixelBytes;
    for (std::size_t r = 0; r < height; ++r) {
        const std::uint8_t* from = Row(in, inPitch, r);
        std::uint8_t* to = Row(out, outPitch, r);
        // For example, input bytes 10 20 30 become 30 20 10; with 4-byte pixels the fourth byte is
        // copied unchanged.
        for (std::size_t i = 0; i < rowBytes; i += pixelBytes) {
            to[i] = from[i + 2];
            to[i + 1] = from[i + 1];
            to[i + 2] = from[i];
            if (pixelBytes == 4) to[i + 3] = from[i + 3];
        }
    }
}

}  // namespace cli
}  // namespace harnox
