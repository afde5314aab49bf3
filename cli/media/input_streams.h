// What a video file's reader tells the writer about the input, so that the
// writer copies its other streams, tags and chapters and keeps the video's
// traits without reaching into the reader: a copy of the container's header,
// which outlives the reader.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/media/ffmpeg.h"
#include "cli/media/ffmpeg_ptr.h"

namespace harnox {
namespace media {

class InputStreams {
public:
    // video is the index of the stream filtered; format the pixel format
    // its frames come in, alpha whether their fourth byte means something.
    InputStreams(const AVFormatContext& input, int video, AVPixelFormat format, bool alpha);

    // Every stream of the input with its codec parameters, time base,
    // disposition, tags and side data; the container's tags and chapters.
    const AVFormatContext& Header() const { return *header_; }
    int VideoIndex() const { return video_; }
    const AVStream& Video() const { return *header_->streams[video_]; }
    AVPixelFormat SourceFormat() const { return format_; }
    bool HasAlpha() const { return alpha_; }
    // Each stream's time base, by index.
    const std::vector<AVRational>& TimeBases() const { return timeBases_; }
    // The container's start, which the output subtracts (AV_TIME_BASE units).
    std::int64_t StartTime() const { return startTime_; }

private:
    FormatPtr header_;
    int video_;
    AVPixelFormat format_;
    bool alpha_;
    std::vector<AVRational> timeBases_;
    std::int64_t startTime_;
};

}  // namespace media
}  // namespace harnox
