// Moves samples between FFmpeg's frames and host frames by copying and
// reordering bytes only, through the core's conversions where one fits.
// Host RGB frames are bottom-up, FFmpeg's top-down.
#pragma once

#include "cli/media/ffmpeg.h"
#include "cli/media/pixel_layout.h"
#include "core/conversions.h"

namespace harnox {
namespace media {

// from has layout's format and the host frame's size.
void CopyToHost(const AVFrame& from, const PixelLayout& layout, const Conversions& convert,
                const FrameIn& to);

// to has layout's format and the host frame's size; host is the host frame's
// format. A fourth byte the host frame lacks becomes 255 (opaque).
void CopyFromHost(const FrameOut& from, PixelFormat host, const PixelLayout& layout,
                  const Conversions& convert, AVFrame& to);

}  // namespace media
}  // namespace harnox
