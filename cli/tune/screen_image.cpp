/*
 * Turns a frame of any layout and depth into an 8-bit RGB image for the page, and counts how many
 * samples the filter changed in each channel. DrawFrame fills each picture row in three row
 * buffers, repeating subsampled samples across the width, then converts YUV to RGB or copies RGB
 * slot by slot. Given a second frame, it paints pixels that differ in any channel in the mask
 * colour. ReplacedShares walks the same channel places over two frames and divides the differing
 * samples by each channel's size.
 */
#include "cli/tune/screen_image.h"

#include <algorithm>

#include "cli/tune/frame_samples.h"

namespace harnox {
namespace tune {
namespace {

std::uint8_t Clamp(int value) { return static_cast<std::uint8_t>(std::clamp(value, 0, 255)); }

// BT.601 at limited range, in 16.16 fixed point.
void YuvToRgb(int y, int u, int v, std::uint8_t* rgb) {
    // With y 235 and u, v at 128, c is 219 * 76309 = 16711671, and (c + 32768) >> 16 gives 255 in
    // every colour, white; y 16 gives 0, black. Adding 32768 rounds to nearest before the shift,
    // and Clamp catches what chroma pushes past 0 or 255.
    const int c = (y - 16) * 76309;
    const int d = u - 128;
    const int e = v - 128;
    rgb[0] = Clamp((c + 104597 * e + 32768) >> 16);
    rgb[1] = Clamp((c - 25675 * d - 53279 * e + 32768) >> 16);
    rgb[2] = Clamp((c + 132201 * d + 32768) >> 16);
}

// The slot of a channel in a row of three: Y, U, V, or R, G, B.
int SlotOf(const ChannelPlace& c, bool rgb) {
    // The image wants R, G, B, so B (filter channel 0) goes to slot 2 and R (2) to slot 0.
    if (!rgb) return c.filterChannel;
    return 2 - c.filterChannel;  // B, G, R as the filter counts them
}

}  // namespace

void DrawFrame(const cli::FrameOut& frame, cli::PixelFormat format, std::int32_t width,
               std::int32_t height, RgbImage& image, const cli::FrameOut* unchanged) {
    image.width = width;
    image.height = height;
    image.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    const std::vector<ChannelPlace> channels = FilteredChannels(format, width, height);
    const bool rgb = format.IsRGB();
    const int sampleBytes = format.SampleBytes();
    // Deeper samples are cut to 8 bits by a right shift: at 10 bits down is 2, so 1023 shows as
    // 255 and 512 as 128.
    const int down = format.bits - 8;
    // Grey has no chroma: neutral U and V.
    std::vector<std::uint8_t> rows[3];
    // The buffers are filled once, before the row loop; for grey nothing writes slots 1 and 2, so
    // they stay 128 in every row.
    for (auto& row : rows) row.assign(static_cast<std::size_t>(width), 128);
    std::vector<std::uint8_t> changed(static_cast<std::size_t>(width));
    for (std::int32_t y = 0; y < height; ++y) {
        std::fill(changed.begin(), changed.end(), 0);
        for (const ChannelPlace& c : channels) {
            // A subsampled row serves 2^shiftY picture rows: with shiftY 1, rows 6 and 7 both read
            // chroma row 3. A row past the channel's end keeps the buffer's values from the row
            // before.
            const int r = y >> c.shiftY;
            if (r >= c.rows) continue;
            const std::uint8_t* samples = ChannelRow(frame, c, r);
            const std::uint8_t* others = unchanged ? ChannelRow(*unchanged, c, r) : nullptr;
            std::uint8_t* out = rows[SlotOf(c, rgb)].data();
            for (std::int32_t x = 0; x < width; ++x) {
                // Columns past the channel's end repeat its last sample: with 960 chroma samples,
                // x 1920 maps to column 960, which clamps to 959.
                const int column = std::min(x >> c.shiftX, c.columns - 1);
                const std::ptrdiff_t at = c.offset + static_cast<std::ptrdiff_t>(column) * c.stride;
                const std::uint32_t value = SampleAt(samples, sampleBytes, at);
                out[x] = static_cast<std::uint8_t>(value >> down);
                // A pixel is marked when any channel differs, so one changed chroma sample marks
                // every pixel that shares it.
                if (others && SampleAt(others, sampleBytes, at) != value) changed[static_cast<std::size_t>(x)] = 1;
            }
        }
        std::uint8_t* pixel = image.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
        for (std::int32_t x = 0; x < width; ++x, pixel += 3) {
            const std::size_t i = static_cast<std::size_t>(x);
            if (changed[i]) {
                std::copy(kMaskColour, kMaskColour + 3, pixel);
            } else if (rgb) {
                pixel[0] = rows[0][i];
                pixel[1] = rows[1][i];
                pixel[2] = rows[2][i];
            } else {
                YuvToRgb(rows[0][i], rows[1][i], rows[2][i], pixel);
            }
        }
    }
}

std::vector<double> ReplacedShares(const cli::FrameOut& before, const cli::FrameOut& after,
                                   cli::PixelFormat format, std::int32_t width,
                                   std::int32_t height) {
    std::vector<double> shares;
    const int sampleBytes = format.SampleBytes();
    for (const ChannelPlace& c : FilteredChannels(format, width, height)) {
        std::uint64_t replaced = 0;
        // Rows and columns are counted per channel, so a subsampled channel's share is of its own
        // samples, not of pixels.
        for (int r = 0; r < c.rows; ++r) {
            const std::uint8_t* a = ChannelRow(before, c, r);
            const std::uint8_t* b = ChannelRow(after, c, r);
            for (int column = 0; column < c.columns; ++column) {
                const std::ptrdiff_t at = c.offset + static_cast<std::ptrdiff_t>(column) * c.stride;
                replaced += SampleAt(a, sampleBytes, at) != SampleAt(b, sampleBytes, at);
            }
        }
        const double total = static_cast<double>(c.rows) * static_cast<double>(c.columns);
        // A channel with no rows or columns gets 0 instead of a division by zero.
        shares.push_back(total > 0 ? static_cast<double>(replaced) / total : 0.0);
    }
    return shares;
}

}  // namespace tune
}  // namespace harnox
