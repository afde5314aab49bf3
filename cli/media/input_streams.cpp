/*
 * Builds a standalone copy of an input's container header. It adds one stream per input stream, in
 * the same order so that indices match, with codec parameters, time base, disposition, tags and
 * side data, then the container's tags and chapters.
 */
#include "cli/media/input_streams.h"

#include <new>

#include "cli/media/stream_copy.h"

namespace harnox {
namespace media {

// An unknown start_time counts as 0, so the output subtracts nothing.
InputStreams::InputStreams(const AVFormatContext& input, int video, AVPixelFormat format, bool alpha)
    : header_(avformat_alloc_context()),
      video_(video),
      format_(format),
      alpha_(alpha),
      startTime_(input.start_time == AV_NOPTS_VALUE ? 0 : input.start_time) {
    // Each failed FFmpeg allocation throws bad_alloc, and header_ frees whatever was already
    // built.
    if (!header_) throw std::bad_alloc();
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVStream& in = *input.streams[i];
        AVStream* out = avformat_new_stream(header_.get(), nullptr);
        if (!out) throw std::bad_alloc();
        if (avcodec_parameters_copy(out->codecpar, in.codecpar) < 0) throw std::bad_alloc();
        out->time_base = in.time_base;
        out->disposition = in.disposition;
        if (av_dict_copy(&out->metadata, in.metadata, 0) < 0) throw std::bad_alloc();
        CopySideData(in, *out, false, false);
        timeBases_.push_back(in.time_base);
    }
    if (av_dict_copy(&header_->metadata, input.metadata, 0) < 0) throw std::bad_alloc();
    CopyChapters(input, 0, *header_);
}

}  // namespace media
}  // namespace harnox
