// The streams, tags and chapters of the input that the output takes over as
// they are, beside the re-encoded video.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cli/media/ffmpeg.h"
#include "cli/media/stream_conversion.h"

namespace harnox {
namespace media {

// "stream #2 (subtitle, subrip)", for messages.
std::string StreamLabel(const AVStream& stream);

// Stream tags, less the ones that describe the old encoding.
void CopyStreamTags(const AVStream& from, AVStream& to);

// Side data of from; of a video stream that is re-encoded, only what still
// holds after (rotation, stereo and spherical layout, mastering display).
// Where the codec parameters hold the side data (FFmpeg 6.1 on), a stream
// whose parameters were copied has it already, and only re-encoding adds.
// With turned the pictures were turned as the display matrix says, and it
// goes.
void CopySideData(const AVStream& from, AVStream& to, bool reencoded, bool turned);

struct CopiedStreams {
    std::vector<int> outputIndex;  // of each input stream, -1 for one left out
    // Of each input stream, the conversion its packets go through; null for
    // one copied as it is.
    std::vector<std::unique_ptr<StreamConversion>> conversions;
};

// Adds to output a copy of every input stream but the video one at index
// video that output's container can hold. Of the others, with convert, those
// that can be are re-encoded into a codec the container holds; the rest are
// left out. Each stream not copied as it is gets a line on standard error,
// naming outputName.
CopiedStreams AddCopiedStreams(const AVFormatContext& input, int video, AVFormatContext& output,
                               const std::string& outputName, bool convert);

// The input's chapters, moved by offset (AV_TIME_BASE units) as the streams are.
void CopyChapters(const AVFormatContext& input, std::int64_t offset, AVFormatContext& output);

}  // namespace media
}  // namespace harnox
