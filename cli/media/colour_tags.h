// A file's colour tags as FFmpeg's enums may hold them: some demuxers and
// decoders copy the file's bytes into the codec parameters unchecked, and a
// value outside an enum is undefined to read as that enum.
#pragma once

#include "cli/media/ffmpeg.h"

namespace harnox {
namespace media {

// Sets every colour tag of par that FFmpeg has no name for (range,
// primaries, transfer, matrix, chroma siting, field order) to unspecified,
// reading each as the integer it is stored as.
void ForgetUnknownColourTags(AVCodecParameters& par);

}  // namespace media
}  // namespace harnox
