// Sound the container cannot hold, decoded, resampled to what the encoder
// takes (its sample format, a rate and channel layout it supports) and
// encoded again in frames of the encoder's size.
#pragma once

#include <cstdint>
#include <memory>

#include "cli/media/ffmpeg_ptr.h"
#include "cli/media/stream_conversion.h"

struct SwrContext;
struct AVAudioFifo;

namespace harnox {
namespace media {

struct ResamplerFree {
    void operator()(SwrContext* context) const;
};
struct AudioFifoFree {
    void operator()(AVAudioFifo* fifo) const;
};
struct ChannelLayoutFree {
    void operator()(AVChannelLayout* layout) const;
};

class AudioConversion : public CodecConversion {
public:
    // Throws std::runtime_error when a codec will not open.
    AudioConversion(const AVStream& in, const AVCodec& decoder, const AVCodec& encoder,
                    const AVOutputFormat& container);

    void Convert(const AVPacket* packet, const PacketSink& sink) override;

private:
    void Resample(AVFrame* frame);  // null: the resampler's last samples
    // Set up for frame's format, rate and layout; what a resampler set up
    // for others still holds goes out first.
    void StartResampler(AVFrame& frame);
    bool ResamplerTakes(const AVFrame& frame) const;
    // Encodes the buffered samples in whole frames; at the end, the rest too.
    void EncodeBuffered(bool end, const PacketSink& sink);
    void Encode(const AVFrame* frame, const PacketSink& sink);  // null: drain

    std::unique_ptr<SwrContext, ResamplerFree> resampler_;
    // What the resampler takes: a stream may change its layout or rate midway.
    int inputFormat_ = AV_SAMPLE_FMT_NONE;
    int inputRate_ = 0;
    std::unique_ptr<AVChannelLayout, ChannelLayoutFree> inputLayout_;
    std::unique_ptr<AVAudioFifo, AudioFifoFree> fifo_;
    FramePtr decoded_;
    FramePtr resampled_;  // room for one resampler output, grown when short
    FramePtr chunk_;      // one encoder frame
    PacketPtr packet_;
    int frameSize_ = 0;
    std::int64_t nextPts_ = AV_NOPTS_VALUE;  // of the next encoder frame, encoder time base
    bool ended_ = false;
};

}  // namespace media
}  // namespace harnox
