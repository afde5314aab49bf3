/*
 * Decodes one sound stream, resamples it to a sample format, rate and channel layout the encoder
 * supports, and encodes it again. The constructor picks these, preferring the input's own, opens
 * the encoder and sets up a sample FIFO and a reusable frame of the encoder's frame size. Convert
 * feeds each packet to the decoder, resamples every decoded frame into the FIFO, and drains the
 * FIFO in encoder frames whose pts count samples from the first frame's start. A null packet
 * flushes decoder, resampler, FIFO remainder and encoder in that order; later calls do nothing.
 */
#include "cli/media/audio_conversion.h"

#include <new>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

// FFmpeg 7.1 asks the codec for what it supports instead of reading its lists.
#define HARNOX_SUPPORTED_CONFIG (LIBAVCODEC_VERSION_INT >= AV_VERSION_INT(61, 13, 100))

namespace harnox {
namespace media {

// swr_free takes the pointer's address to null it; only the local copy is nulled here.
void ResamplerFree::operator()(SwrContext* context) const { swr_free(&context); }
void AudioFifoFree::operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
// The layout is made with new in StartResampler, so it is uninitialised first, freeing any custom
// channel map, then deleted.
void ChannelLayoutFree::operator()(AVChannelLayout* layout) const {
    av_channel_layout_uninit(layout);
    delete layout;
}

namespace {

// Frames of this many samples go to an encoder that takes any size.
constexpr int kAnyFrameSize = 1024;

#if HARNOX_SUPPORTED_CONFIG
// Asks the codec for one of its lists; a failed query returns null, and every caller treats null
// as no restriction.
template <typename T>
const T* Supported(const AVCodec& codec, AVCodecConfig config) {
    const void* values = nullptr;
    if (avcodec_get_supported_config(nullptr, &codec, config, 0, &values, nullptr) < 0) return nullptr;
    return static_cast<const T*>(values);
}
const AVSampleFormat* SampleFormats(const AVCodec& codec) {
    return Supported<AVSampleFormat>(codec, AV_CODEC_CONFIG_SAMPLE_FORMAT);
}
const int* SampleRates(const AVCodec& codec) { return Supported<int>(codec, AV_CODEC_CONFIG_SAMPLE_RATE); }
const AVChannelLayout* Layouts(const AVCodec& codec) {
    return Supported<AVChannelLayout>(codec, AV_CODEC_CONFIG_CHANNEL_LAYOUT);
}
#else
const AVSampleFormat* SampleFormats(const AVCodec& codec) { return codec.sample_fmts; }
const int* SampleRates(const AVCodec& codec) { return codec.supported_samplerates; }
const AVChannelLayout* Layouts(const AVCodec& codec) { return codec.ch_layouts; }
#endif

// The input's format when the encoder takes it, planar or packed alike; else
// the encoder's first.
AVSampleFormat ChooseFormat(const AVCodec& codec, AVSampleFormat input) {
    const AVSampleFormat* formats = SampleFormats(codec);
    // With no list the input's format passes through, and an unknown input format becomes planar
    // float.
    if (!formats) return input == AV_SAMPLE_FMT_NONE ? AV_SAMPLE_FMT_FLTP : input;
    for (const AVSampleFormat* f = formats; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == input) return *f;
    return formats[0];
}

// The input's rate when the encoder takes it, else the least rate above it
// (the highest there is when none is).
int ChooseRate(const AVCodec& codec, int input) {
    const int* rates = SampleRates(codec);
    if (!rates) return input > 0 ? input : 48000;
    int above = 0;
    int highest = 0;
    // With rates {8000, 16000, 24000}, input 22050 gives 24000 as the least above it, and input
    // 44100 gives 24000 as the highest; a list ends at 0.
    for (const int* r = rates; *r != 0; ++r) {
        if (*r == input) return input;
        if (*r > input && (above == 0 || *r < above)) above = *r;
        if (*r > highest) highest = *r;
    }
    return above != 0 ? above : highest;
}

// The input's layout when the encoder takes it, else one of as many
// channels, else stereo, else the encoder's first.
void ChooseLayout(const AVCodec& codec, const AVChannelLayout& input, AVChannelLayout& chosen) {
    const AVChannelLayout* layouts = Layouts(codec);
    AVChannelLayout wanted;
    // A layout with unspecified order or no channels becomes the default order for its count, or
    // two channels when the count is zero too.
    if (input.order == AV_CHANNEL_ORDER_UNSPEC || input.nb_channels == 0)
        av_channel_layout_default(&wanted, input.nb_channels > 0 ? input.nb_channels : 2);
    else if (av_channel_layout_copy(&wanted, &input) < 0)
        throw std::bad_alloc();
    const AVChannelLayout* pick = nullptr;
    if (!layouts) {
        pick = &wanted;
    } else {
        const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        // Each pass runs only while nothing is picked: an exact match, then the first layout with
        // as many channels, then stereo; the list's first layout is the last resort.
        for (const AVChannelLayout* l = layouts; !pick && l->nb_channels != 0; ++l)
            if (av_channel_layout_compare(l, &wanted) == 0) pick = l;
        for (const AVChannelLayout* l = layouts; !pick && l->nb_channels != 0; ++l)
            if (l->nb_channels == wanted.nb_channels) pick = l;
        for (const AVChannelLayout* l = layouts; !pick && l->nb_channels != 0; ++l)
            if (av_channel_layout_compare(l, &stereo) == 0) pick = l;
        if (!pick) pick = layouts;
    }
    // wanted is released before any throw, so a failed copy leaks nothing.
    const int copied = av_channel_layout_copy(&chosen, pick);
    av_channel_layout_uninit(&wanted);
    if (copied < 0) throw std::bad_alloc();
}

}  // namespace

AudioConversion::AudioConversion(const AVStream& in, const AVCodec& decoder, const AVCodec& encoder,
                                 const AVOutputFormat& container)
    : CodecConversion(in, decoder, encoder),
      decoded_(MakeFrame()),
      resampled_(MakeFrame()),
      chunk_(MakeFrame()),
      packet_(MakePacket()) {
    // The decoder's values win once it has them; otherwise the stream's parameters are used.
    const AVChannelLayout& inputLayout =
        decoder_->ch_layout.nb_channels ? decoder_->ch_layout : in.codecpar->ch_layout;
    const int inputRate = decoder_->sample_rate > 0 ? decoder_->sample_rate : in.codecpar->sample_rate;
    encoder_->sample_fmt = ChooseFormat(encoder, decoder_->sample_fmt);
    encoder_->sample_rate = ChooseRate(encoder, inputRate);
    ChooseLayout(encoder, inputLayout, encoder_->ch_layout);
    // One tick per sample, so pts advance by sample counts in EncodeBuffered.
    encoder_->time_base = AVRational{1, encoder_->sample_rate};
    OpenEncoder(container);

    // frameSize_ is the encoder's own frame size only when it has a fixed one and cannot take
    // other sizes.
    const bool anySize = encoder_->frame_size <= 0 || (encoder.capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE);
    frameSize_ = anySize ? kAnyFrameSize : encoder_->frame_size;
    // Room for two frames to start; av_audio_fifo_write grows the FIFO when more arrives.
    fifo_.reset(av_audio_fifo_alloc(encoder_->sample_fmt, encoder_->ch_layout.nb_channels, frameSize_ * 2));
    if (!fifo_) throw std::bad_alloc();
    // chunk_ is allocated once at the full frame size, so every later read fits in it.
    chunk_->format = encoder_->sample_fmt;
    chunk_->sample_rate = encoder_->sample_rate;
    chunk_->nb_samples = frameSize_;
    if (av_channel_layout_copy(&chunk_->ch_layout, &encoder_->ch_layout) < 0 ||
        av_frame_get_buffer(chunk_.get(), 0) < 0)
        throw std::bad_alloc();
}

void AudioConversion::Convert(const AVPacket* packet, const PacketSink& sink) {
    if (ended_) return;
    // ended_ is set before the send, so the null packet's call goes on to the flush below, and any
    // later call returns at once.
    ended_ = packet == nullptr;
    // A damaged packet costs its own sound, as in a player; the rest goes on.
    if (avcodec_send_packet(decoder_.get(), packet) < 0 && packet) return;
    // For the null packet this also drains the frames the decoder held back.
    while (avcodec_receive_frame(decoder_.get(), decoded_.get()) >= 0) {
        Resample(decoded_.get());
        av_frame_unref(decoded_.get());
        EncodeBuffered(false, sink);
    }
    if (!ended_) return;
    // With no frame ever decoded there is no resampler, and Resample needs one.
    if (resampler_) Resample(nullptr);
    EncodeBuffered(true, sink);
    Encode(nullptr, sink);
}

// Compares against what the current resampler was set up for, so a mid-stream change of format,
// rate or layout starts a new one.
bool AudioConversion::ResamplerTakes(const AVFrame& frame) const {
    return resampler_ && frame.format == inputFormat_ && frame.sample_rate == inputRate_ &&
           av_channel_layout_compare(&frame.ch_layout, inputLayout_.get()) == 0;
}

void AudioConversion::StartResampler(AVFrame& frame) {
    // The old resampler's delayed samples reach the FIFO before it is replaced, so a format change
    // loses none.
    if (resampler_) Resample(nullptr);
    inputLayout_.reset(new AVChannelLayout{});
    if (av_channel_layout_copy(inputLayout_.get(), &frame.ch_layout) < 0) throw std::bad_alloc();
    inputFormat_ = frame.format;
    inputRate_ = frame.sample_rate;
    SwrContext* made = nullptr;
    if (swr_alloc_set_opts2(&made, &encoder_->ch_layout, encoder_->sample_fmt, encoder_->sample_rate,
                            &frame.ch_layout, static_cast<AVSampleFormat>(frame.format), frame.sample_rate, 0,
                            nullptr) < 0)
        throw std::runtime_error("cannot resample the sound");
    resampler_.reset(made);
    if (swr_init(resampler_.get()) < 0) throw std::runtime_error("cannot resample the sound");
    // Only the first resampler sets nextPts_; later ones continue the sample count.
    if (nextPts_ != AV_NOPTS_VALUE) return;
    // The sound starts where the stream's first decoded frame does.
    const std::int64_t start = frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
    // A start of 90000 in a 1/90000 time base, one second, becomes 48000 at 48000 Hz; no timestamp
    // starts at 0.
    nextPts_ = start == AV_NOPTS_VALUE ? 0 : av_rescale_q(start, decoder_->pkt_timebase, encoder_->time_base);
}

void AudioConversion::Resample(AVFrame* frame) {
    if (frame && !ResamplerTakes(*frame)) StartResampler(*frame);
    const int samples = frame ? frame->nb_samples : 0;
    // An upper bound on the samples out for samples in, counting what the resampler buffers; when
    // flushing with 0 in, 0 means nothing is left.
    const int room = swr_get_out_samples(resampler_.get(), samples);
    if (room <= 0) return;
    if (resampled_->nb_samples < room) {
        // Grows to the largest decoded frame once, then stays.
        av_frame_unref(resampled_.get());
        resampled_->format = encoder_->sample_fmt;
        resampled_->nb_samples = room;
        if (av_channel_layout_copy(&resampled_->ch_layout, &encoder_->ch_layout) < 0 ||
            av_frame_get_buffer(resampled_.get(), 0) < 0)
            throw std::bad_alloc();
    }
    // Converts at most room samples into resampled_, which was sized to hold room.
    const int got = swr_convert(resampler_.get(), resampled_->extended_data, room,
                                frame ? const_cast<const std::uint8_t**>(frame->extended_data) : nullptr, samples);
    if (got < 0) throw std::runtime_error("cannot resample the sound");
    if (got > 0 && av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(resampled_->extended_data), got) < got)
        throw std::bad_alloc();
}

void AudioConversion::EncodeBuffered(bool end, const PacketSink& sink) {
    // An encoder that takes whole frames only gets the last one filled out
    // with silence.
    const int anyLast = AV_CODEC_CAP_SMALL_LAST_FRAME | AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
    // Encoders that can take neither a short last frame nor any frame size get their last frame
    // padded.
    const bool padded = !(encoder_->codec->capabilities & anyLast) && encoder_->frame_size > 0;
    for (;;) {
        const int buffered = av_audio_fifo_size(fifo_.get());
        // Before the end only full frames leave; at the end the rest too, so 2500 buffered with
        // frameSize_ 1024 go out as 1024, 1024 and 452, the last padded to 1024 with 572 silent
        // samples when padded.
        if (buffered == 0 || (!end && buffered < frameSize_)) return;
        const int take = buffered < frameSize_ ? buffered : frameSize_;
        // The encoder may still hold chunk_'s buffer from the last send, so it is made writable,
        // copied if shared, before reuse.
        if (av_frame_make_writable(chunk_.get()) < 0) throw std::bad_alloc();
        // Restores the full size that a short last frame may have cut.
        chunk_->nb_samples = frameSize_;
        if (av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(chunk_->extended_data), take) < take)
            throw std::runtime_error("cannot buffer the sound");
        if (take < frameSize_ && padded) {
            av_samples_set_silence(chunk_->extended_data, take, frameSize_ - take, encoder_->ch_layout.nb_channels,
                                   encoder_->sample_fmt);
        } else {
            chunk_->nb_samples = take;
        }
        chunk_->pts = nextPts_;
        // Advances by the real samples only, never by padding silence.
        nextPts_ += take;
        Encode(chunk_.get(), sink);
    }
}

void AudioConversion::Encode(const AVFrame* frame, const PacketSink& sink) {
    const int sent = avcodec_send_frame(encoder_.get(), frame);
    // A null frame flushes; AVERROR_EOF from a flush already sent is not a failure.
    if (sent < 0 && sent != AVERROR_EOF)
        throw std::runtime_error(std::string("the ") + encoder_->codec->name + " encoder failed");
    for (;;) {
        const int got = avcodec_receive_packet(encoder_.get(), packet_.get());
        // EAGAIN means the encoder wants more input and AVERROR_EOF that it is fully drained;
        // neither is an error.
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
        if (got < 0) throw std::runtime_error(std::string("the ") + encoder_->codec->name + " encoder failed");
        sink(*packet_);
        // Unreferenced so packet_ can be reused for the next packet.
        av_packet_unref(packet_.get());
    }
}

}  // namespace media
}  // namespace harnox
