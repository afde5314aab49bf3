// An mp4 or mov whose index (the moov box) follows the samples can only be
// read by going back to them, which a pipe cannot do: the demuxer reads the
// index at the end and then finds none of the samples it names.
#pragma once

#include "cli/media/ffmpeg.h"

namespace harnox {
namespace media {

// True when format, just opened, read its index on an input that cannot seek
// after the samples the index names had already gone by.
bool IndexPassedItsSamples(const AVFormatContext& format);

}  // namespace media
}  // namespace harnox
