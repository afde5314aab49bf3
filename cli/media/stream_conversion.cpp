#include "cli/media/stream_conversion.h"

#include <initializer_list>
#include <stdexcept>

#include "cli/media/audio_conversion.h"
#include "cli/media/subtitle_conversion.h"

namespace harnox {
namespace media {
namespace {

// The container's own codec of the kind first, then the common ones; the
// first the container holds and this FFmpeg can encode.
const AVCodec* FirstEncodable(const AVOutputFormat& container, AVCodecID own,
                              std::initializer_list<AVCodecID> others) {
    auto usable = [&](AVCodecID id) -> const AVCodec* {
        if (id == AV_CODEC_ID_NONE || avformat_query_codec(&container, id, FF_COMPLIANCE_NORMAL) != 1)
            return nullptr;
        return avcodec_find_encoder(id);
    };
    if (const AVCodec* codec = usable(own)) return codec;
    for (AVCodecID id : others)
        if (const AVCodec* codec = usable(id)) return codec;
    return nullptr;
}

bool IsTextSubtitle(AVCodecID id) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
    return descriptor && (descriptor->props & AV_CODEC_PROP_TEXT_SUB);
}

}  // namespace

std::unique_ptr<StreamConversion> MakeConversion(const AVStream& in, const AVOutputFormat& container) {
    const AVCodecParameters& par = *in.codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par.codec_id);
    if (!decoder) return nullptr;
    const AVCodec* encoder = nullptr;
    if (par.codec_type == AVMEDIA_TYPE_AUDIO) {
        encoder = FirstEncodable(container, container.audio_codec,
                                 {AV_CODEC_ID_OPUS, AV_CODEC_ID_AAC, AV_CODEC_ID_VORBIS, AV_CODEC_ID_MP3,
                                  AV_CODEC_ID_AC3, AV_CODEC_ID_FLAC});
    } else if (par.codec_type == AVMEDIA_TYPE_SUBTITLE && IsTextSubtitle(par.codec_id)) {
        encoder = FirstEncodable(container, container.subtitle_codec,
                                 {AV_CODEC_ID_MOV_TEXT, AV_CODEC_ID_WEBVTT, AV_CODEC_ID_ASS, AV_CODEC_ID_SUBRIP});
    }
    if (!encoder) return nullptr;
    // A codec that will not open for this stream (a layout the encoder does
    // not take, a decoder that needs what the header lacks) leaves the
    // stream out as before.
    try {
        if (par.codec_type == AVMEDIA_TYPE_AUDIO)
            return std::make_unique<AudioConversion>(in, *decoder, *encoder, container);
        return std::make_unique<SubtitleConversion>(in, *decoder, *encoder, container);
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

}  // namespace media
}  // namespace harnox
