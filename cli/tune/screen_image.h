// A frame drawn for the screen: 8-bit RGB, top row first, whatever the
// frame's own layout and depth. Only for showing: the filter never sees it.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/streams/pixel_format.h"
#include "cli/streams/stream_info.h"

namespace harnox {
namespace tune {

struct RgbImage {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width * 3 bytes a row
};

// The colour a pixel takes on the mask: one no picture of noise is made of.
constexpr std::uint8_t kMaskColour[3] = {255, 0, 255};

// frame in RGB (YUV by BT.601 at limited range), into image, whose memory
// is used again. With unchanged set, a pixel any of whose channel samples
// differs from unchanged's takes kMaskColour.
void DrawFrame(const cli::FrameOut& frame, cli::PixelFormat format, std::int32_t width,
               std::int32_t height, RgbImage& image, const cli::FrameOut* unchanged = nullptr);

// For each filtered channel (FilteredChannels' order), the share of its
// samples that differ between the two frames.
std::vector<double> ReplacedShares(const cli::FrameOut& before, const cli::FrameOut& after,
                                   cli::PixelFormat format, std::int32_t width,
                                   std::int32_t height);

}  // namespace tune
}  // namespace harnox
