// Text subtitles the container cannot hold, decoded to their text and styles
// and encoded in the container's own text format, each event at its time.
#pragma once

#include <cstdint>
#include <vector>

#include "cli/media/ffmpeg_ptr.h"
#include "cli/media/stream_conversion.h"

namespace harnox {
namespace media {

class SubtitleConversion : public CodecConversion {
public:
    // Throws std::runtime_error when a codec will not open.
    SubtitleConversion(const AVStream& in, const AVCodec& decoder, const AVCodec& encoder,
                       const AVOutputFormat& container);

    void Convert(const AVPacket* packet, const PacketSink& sink) override;

private:
    PacketPtr packet_;
    std::vector<std::uint8_t> encoded_;  // one event, as the encoder writes it
};

}  // namespace media
}  // namespace harnox
