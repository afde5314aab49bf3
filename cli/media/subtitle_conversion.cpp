#include "cli/media/subtitle_conversion.h"

#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

namespace harnox {
namespace media {
namespace {

// Room for one event; longer ones are dropped by the encoder's own check.
constexpr std::size_t kEventBytes = 1 << 16;

constexpr AVRational kMilliseconds{1, 1000};

struct SubtitleFree {
    void operator()(AVSubtitle* subtitle) const { avsubtitle_free(subtitle); }
};

}  // namespace

SubtitleConversion::SubtitleConversion(const AVStream& in, const AVCodec& decoder, const AVCodec& encoder,
                                       const AVOutputFormat& container)
    : CodecConversion(in, decoder, encoder), packet_(MakePacket()), encoded_(kEventBytes) {
    // The styles the decoder made of the text go with it to the encoder.
    if (decoder_->subtitle_header_size > 0) {
        const auto size = static_cast<std::size_t>(decoder_->subtitle_header_size);
        encoder_->subtitle_header = static_cast<std::uint8_t*>(av_mallocz(size + 1));
        if (!encoder_->subtitle_header) throw std::bad_alloc();
        std::memcpy(encoder_->subtitle_header, decoder_->subtitle_header, size);
        encoder_->subtitle_header_size = decoder_->subtitle_header_size;
    }
    encoder_->time_base = AV_TIME_BASE_Q;
    OpenEncoder(container);
}

void SubtitleConversion::Convert(const AVPacket* packet, const PacketSink& sink) {
    if (!packet || packet->pts == AV_NOPTS_VALUE) return;
    AVSubtitle decoded{};
    int got = 0;
    // A damaged event is lost alone, as in a player.
    if (avcodec_decode_subtitle2(decoder_.get(), &decoded, &got, const_cast<AVPacket*>(packet)) < 0 || !got)
        return;
    std::unique_ptr<AVSubtitle, SubtitleFree> owner(&decoded);
    if (decoded.num_rects == 0) return;
    // The event moves to where it shows, and lasts as long as it showed.
    const std::int64_t start = av_rescale_q(packet->pts, decoder_->pkt_timebase, AV_TIME_BASE_Q) +
                               av_rescale_q(decoded.start_display_time, kMilliseconds, AV_TIME_BASE_Q);
    std::int64_t duration = 0;
    if (decoded.end_display_time != UINT32_MAX && decoded.end_display_time > decoded.start_display_time)
        duration = av_rescale_q(decoded.end_display_time - decoded.start_display_time, kMilliseconds, AV_TIME_BASE_Q);
    else if (packet->duration > 0)
        duration = av_rescale_q(packet->duration, decoder_->pkt_timebase, AV_TIME_BASE_Q);
    decoded.pts = start;
    decoded.end_display_time -= decoded.start_display_time;
    decoded.start_display_time = 0;
    const int size =
        avcodec_encode_subtitle(encoder_.get(), encoded_.data(), static_cast<int>(encoded_.size()), &decoded);
    if (size <= 0) return;
    av_packet_unref(packet_.get());
    packet_->data = encoded_.data();
    packet_->size = size;
    packet_->pts = start;
    packet_->dts = start;
    packet_->duration = duration;
    sink(*packet_);
    av_packet_unref(packet_.get());
}

}  // namespace media
}  // namespace harnox
