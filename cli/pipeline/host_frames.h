// Between the stream formats and the frame server's frames: the clip
// properties of a stream and the plane addresses of a frame.
#pragma once

#include "cli/streams/stream_info.h"
#include "host/interface.h"

namespace harnox {
namespace cli {

// The properties of the clip a stream makes; frameCount may be a guess.
VideoInfo VideoInfoFor(const StreamInfo& info, int frameCount);

// The planes of a frame that is held once (fresh from NewVideoFrame).
FrameIn WritableMemory(const PVideoFrame& frame, PixelFormat format);
FrameOut ReadableMemory(const PVideoFrame& frame, PixelFormat format);

}  // namespace cli
}  // namespace harnox
