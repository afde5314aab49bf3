// Owners for FFmpeg's objects, each freed the one way FFmpeg frees it, so a
// member added to a class is released with it and no path forgets one.
#pragma once

#include <memory>
#include <new>

#include "cli/media/ffmpeg.h"

namespace harnox {
namespace media {

struct InputFormatFree {
    // A custom AVIOContext under it is the caller's and stays open.
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};

// An output context, or a context that only describes streams (no muxer,
// no file). The file the muxer writes to, when it opened one, closes with it.
struct FormatFree {
    void operator()(AVFormatContext* context) const {
        if (context->pb && context->oformat && !(context->oformat->flags & AVFMT_NOFILE))
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};

struct CodecContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};

struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};

struct DictionaryFree {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};

// A context made by avio_alloc_context, with the buffer it was given (which
// FFmpeg may have swapped for one of its own).
struct IoContextFree {
    void operator()(AVIOContext* context) const {
        av_freep(&context->buffer);
        avio_context_free(&context);
    }
};

using InputFormatPtr = std::unique_ptr<AVFormatContext, InputFormatFree>;
using FormatPtr = std::unique_ptr<AVFormatContext, FormatFree>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using DictionaryPtr = std::unique_ptr<AVDictionary, DictionaryFree>;
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextFree>;

inline FramePtr MakeFrame() {
    FramePtr frame(av_frame_alloc());
    if (!frame) throw std::bad_alloc();
    return frame;
}

inline PacketPtr MakePacket() {
    PacketPtr packet(av_packet_alloc());
    if (!packet) throw std::bad_alloc();
    return packet;
}

inline CodecContextPtr MakeCodecContext(const AVCodec* codec) {
    CodecContextPtr context(avcodec_alloc_context3(codec));
    if (!context) throw std::bad_alloc();
    return context;
}

// Runs call(AVDictionary**) on the dictionary that owner holds: FFmpeg's
// calls that take one replace it with what they left over.
template <typename Call>
auto WithDictionary(DictionaryPtr& owner, Call call) {
    AVDictionary* dictionary = owner.release();
    auto result = call(&dictionary);
    owner.reset(dictionary);
    return result;
}

}  // namespace media
}  // namespace harnox
