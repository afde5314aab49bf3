/*
 * Picks a decoder and an encoder for an input audio or text-subtitle stream whose codec the output
 * container will not hold, and builds the conversion that runs between them. CodecConversion's
 * constructor opens the decoder on the stream's parameters at once. A subclass then sets the
 * encoder's options and calls OpenEncoder, and only after that does Describe copy the opened
 * encoder's parameters and time base onto the output stream. MakeConversion returns null, not an
 * exception, when no codec fits or when a codec throws std::runtime_error while opening, so the
 * caller can leave the stream out.
 */
#include "cli/media/stream_conversion.h"

#include <initializer_list>
#include <new>
#include <stdexcept>
#include <string>

#include "cli/media/audio_conversion.h"
#include "cli/media/subtitle_conversion.h"

namespace harnox {
namespace media {
namespace {

// The container's own codec of the kind first, then the common ones; the
// first the container holds and this FFmpeg can encode.
const AVCodec* FirstEncodable(const AVOutputFormat& container, AVCodecID own,
                              std::initializer_list<AVCodecID> others) {
    // A candidate counts only when avformat_query_codec answers 1 (held) rather than 0 or a
    // negative "unknown", and this build has an encoder for it. AV_CODEC_ID_NONE, which a
    // container with no default codec of the kind gives, is skipped.
    auto usable = [&](AVCodecID id) -> const AVCodec* {
        if (id == AV_CODEC_ID_NONE || avformat_query_codec(&container, id, FF_COMPLIANCE_NORMAL) != 1)
            return nullptr;
        return avcodec_find_encoder(id);
    };
    // The container's own default comes before the shared list, which is then tried in its written
    // order.
    if (const AVCodec* codec = usable(own)) return codec;
    for (AVCodecID id : others)
        if (const AVCodec* codec = usable(id)) return codec;
    return nullptr;
}

// A codec with no descriptor counts as not text, so unknown and bitmap subtitle codecs get no
// conversion.
bool IsTextSubtitle(AVCodecID id) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(id);
    return descriptor && (descriptor->props & AV_CODEC_PROP_TEXT_SUB);
}

}  // namespace

CodecConversion::CodecConversion(const AVStream& in, const AVCodec& decoder, const AVCodec& encoder)
    : decoder_(MakeCodecContext(&decoder)), encoder_(MakeCodecContext(&encoder)) {
    // A failed parameter copy is reported as out of memory.
    if (avcodec_parameters_to_context(decoder_.get(), in.codecpar) < 0) throw std::bad_alloc();
    // Tells the decoder the unit of packet times; SubtitleConversion rescales packet pts from this
    // same field.
    decoder_->pkt_timebase = in.time_base;
    if (avcodec_open2(decoder_.get(), &decoder, nullptr) < 0)
        throw std::runtime_error(std::string("cannot open the ") + decoder.name + " decoder");
}

void CodecConversion::OpenEncoder(const AVOutputFormat& container) {
    encoder_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    // The header flag must be set before avcodec_open2, so that containers wanting codec extradata
    // in their header get it there and not in each packet.
    if (container.flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(encoder_.get(), encoder_->codec, nullptr) < 0)
        throw std::runtime_error(std::string("cannot open the ") + encoder_->codec->name + " encoder");
}

void CodecConversion::Describe(AVStream& out) const {
    // Must run after OpenEncoder: the parameters and time base are whatever the opened encoder
    // settled on.
    if (avcodec_parameters_from_context(out.codecpar, encoder_.get()) < 0) throw std::bad_alloc();
    out.time_base = encoder_->time_base;
}

std::unique_ptr<StreamConversion> MakeConversion(const AVStream& in, const AVOutputFormat& container) {
    const AVCodecParameters& par = *in.codecpar;
    const AVCodec* decoder = avcodec_find_decoder(par.codec_id);
    if (!decoder) return nullptr;
    const AVCodec* encoder = nullptr;
    // Only audio and text subtitles get an encoder; every other stream keeps encoder null and is
    // turned away at the check below.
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
        // Any stream that reaches this line without being audio passed the text-subtitle branch
        // above, so it goes to SubtitleConversion.
        if (par.codec_type == AVMEDIA_TYPE_AUDIO)
            return std::make_unique<AudioConversion>(in, *decoder, *encoder, container);
        return std::make_unique<SubtitleConversion>(in, *decoder, *encoder, container);
    } catch (const std::runtime_error&) {
        return nullptr;
    }
}

}  // namespace media
}  // namespace harnox
