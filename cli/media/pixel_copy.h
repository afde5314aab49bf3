// Moves samples between FFmpeg's frames and host frames by copying and
// reordering bytes only, through the core's conversions where one fits.
// Host RGB frames are bottom-up, FFmpeg's top-down.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/media/ffmpeg.h"
#include "cli/media/pixel_layout.h"
#include "core/conversions.h"

namespace harnox {
namespace media {

// from has layout's format and the host frame's size. The samples of an
// odd-sized subsampled frame that the host's planes (sizes rounded down)
// cannot hold go into edge (unless null), in the host's sample format and
// the order PixelFormat::EdgeBytes describes; edge is left empty when there
// are none.
void CopyToHost(const AVFrame& from, const PixelLayout& layout, const Conversions& convert,
                const FrameIn& to, std::vector<std::uint8_t>* edge);

// to has layout's format and the host frame's size; host is the host frame's
// format. A fourth byte the host frame lacks becomes 255 (opaque). The
// samples beyond the host's planes come from edge, as CopyToHost left them;
// without them (edge null or of another size) the last column and row the
// host holds are repeated there.
void CopyFromHost(const FrameOut& from, PixelFormat host, const PixelLayout& layout,
                  const Conversions& convert, AVFrame& to, const std::vector<std::uint8_t>* edge);

}  // namespace media
}  // namespace harnox
