// A stream of the input that the output's container cannot hold as it is,
// decoded and encoded again into a codec the container takes, packet by
// packet where a copied packet would have been written.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cli/media/ffmpeg.h"
#include "cli/media/ffmpeg_ptr.h"

namespace harnox {
namespace media {

// Takes each encoded packet, its times in the conversion's TimeBase.
using PacketSink = std::function<void(AVPacket&)>;

class StreamConversion {
public:
    virtual ~StreamConversion() = default;
    // The codec it encodes into, for messages.
    virtual const char* Target() const = 0;
    // Describes the output stream the packets go to.
    virtual void Describe(AVStream& out) const = 0;
    virtual AVRational TimeBase() const = 0;
    // packet holds the input stream's times, shifted as a copied packet's
    // would be; null drains what the codecs still hold, once, at the end.
    virtual void Convert(const AVPacket* packet, const PacketSink& sink) = 0;
};

// A conversion through a decoder of the input stream's codec and an encoder
// of the target's: both contexts made, the decoder opened on the stream's
// parameters. Throws std::runtime_error when the decoder will not open.
class CodecConversion : public StreamConversion {
public:
    const char* Target() const override { return avcodec_get_name(encoder_->codec_id); }
    AVRational TimeBase() const override { return encoder_->time_base; }
    // The encoder's parameters and time base.
    void Describe(AVStream& out) const override;

protected:
    CodecConversion(const AVStream& in, const AVCodec& decoder, const AVCodec& encoder);
    // Opens the encoder once its settings are made, with the container's
    // wishes for headers. Throws std::runtime_error when it will not open.
    void OpenEncoder(const AVOutputFormat& container);

    CodecContextPtr decoder_;
    CodecContextPtr encoder_;
};

// A conversion of in into a codec container holds: audio into the
// container's own audio codec (or another it takes), text subtitles into its
// text format. Null when there is none: bitmap subtitles, data, attachments,
// or codecs this FFmpeg cannot decode or encode.
std::unique_ptr<StreamConversion> MakeConversion(const AVStream& in, const AVOutputFormat& container);

}  // namespace media
}  // namespace harnox
