// What a video file may make the demuxer do: read its own bytes and nothing
// else. Playlists, manifests and concatenation lists name other files and
// addresses, so a file handed to the command could make it read a private
// file or open a connection; they are refused by name, and any other attempt
// of a demuxer to open something beside its input fails.
#pragma once

#include <optional>
#include <string>

#include "cli/media/ffmpeg.h"
#include "cli/media/ffmpeg_ptr.h"

namespace harnox {
namespace media {

// Why demuxer may not read an input, or nothing when it may.
std::optional<std::string> RefusalOf(const AVInputFormat& demuxer);

// Keeps format from opening anything but the input it was given: no
// protocol is allowed, and every nested open is refused.
void ConfineToInput(AVFormatContext& format);

// Opens the demuxer of the bytes input gives into format, confined to them.
// The demuxer is chosen first, as avformat_open_input would choose it, so
// that one whose input names other inputs is refused before it reads them:
// throws cli::StreamFault (frame -1) saying why. Returns FFmpeg's error code
// when no demuxer reads the input, 0 when format is open.
int OpenConfined(AVIOContext& input, InputFormatPtr& format);

}  // namespace media
}  // namespace harnox
