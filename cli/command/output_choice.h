// Which writer an OUTPUT gets: the command's own Y4M, PPM and PAM writers, or
// the media library's encoder and muxer.
#pragma once

#include <string>

#include "cli/media/media_interface.h"
#include "cli/streams/stream_info.h"

namespace harnox {
namespace cli {

// True when the media library writes path: --format is given, or the name is
// not - and not .y4m, .ppm or .pam, and the input is a video file or the name
// ends as a video container does (.mkv, .mp4, ...). A raw stream otherwise
// keeps its container, as it always has.
bool WritesMedia(const std::string& path, const std::string& format, bool mediaInput);

// The raw stream that carries a clip read from a video file: Y4M for 4:2:0
// and 4:2:2, with the header ffmpeg writes for the video (traits are what
// the reader found beyond info), PAM for RGB, PPM for RGB24 written to a
// .ppm name. Throws StreamFault (frame -1) when the name asks for a stream
// that cannot carry the clip.
StreamInfo RawStreamFor(const StreamInfo& info, const std::string& path,
                        const media::PictureTraits& traits);

}  // namespace cli
}  // namespace harnox
