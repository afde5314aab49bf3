#include "cli/media/media_writer.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "cli/media/encoder_setup.h"
#include "cli/media/library_log.h"
#include "cli/media/media_reader.h"
#include "cli/media/pixel_copy.h"
#include "cli/media/stream_copy.h"

namespace harnox {
namespace media {

FileWriter::FileWriter(const MediaOutputOptions& options, const StreamInfo& info, FileReader* source)
    : path_(options.path), info_(info), source_(source), startsLate_(options.startsLate) {
    CaptureLibraryLog();
    TakeOutputError();
    try {
        const char* byName = options.format.empty() ? nullptr : options.format.c_str();
        const AVOutputFormat* container =
            av_guess_format(byName, byName ? nullptr : path_.c_str(), nullptr);
        if (!container) {
            throw OutputError(byName ? "--format: FFmpeg writes no container " + options.format
                                     : "cannot tell a container from the name; give --format NAME "
                                       "(mkv, mp4, nut, ...)");
        }
        const int made = avformat_alloc_output_context2(&output_, container, nullptr, nullptr);
        if (made < 0) throw Failure("cannot set up the " + std::string(container->name) + " container", made);
        // Streams copied as they are go wherever the muxer can put them, as
        // FLAC and Opus in mp4, which this FFmpeg still calls experimental.
        output_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        if (source_) {
            const AVRational tb = source_->Format().streams[source_->VideoIndex()]->time_base;
            timeBase_ = tb;
            if (!startsLate_) offset_ = source_->StartTime();
        } else {
            timeBase_ = AVRational{static_cast<int>(info_.fpsDenominator), static_cast<int>(info_.fpsNumerator)};
            offset_ = 0;
        }
        SetUpEncoder(options);
        AddVideoStream();
        if (source_) {
            AddCopiedStreams();
            av_dict_copy(&output_->metadata, source_->Format().metadata, 0);
            av_dict_set(&output_->metadata, "encoder", nullptr, 0);
            if (!startsLate_) CopyChapters(source_->Format(), offset_, *output_);
        }
        OpenFile();
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (!frame_ || !packet_) throw std::bad_alloc();
        frame_->format = encoder_->pix_fmt;
        frame_->width = encoder_->width;
        frame_->height = encoder_->height;
        const int got = av_frame_get_buffer(frame_, 0);
        if (got < 0) throw Failure("cannot allocate a frame", got);
    } catch (...) {
        Close();
        if (fileOpen_ && path_ != "-") ::unlink(path_.c_str());
        throw;
    }
}

FileWriter::~FileWriter() {
    if (fileOpen_ && !finished_) {
        try {
            Finish();
        } catch (const std::exception&) {
            // Destruction after a failure: the message went out already.
        }
    }
    Close();
}

void FileWriter::SetUpEncoder(const MediaOutputOptions& options) {
    const AVOutputFormat& container = *output_->oformat;
    codec_ = &FindEncoder(options, container);
    if (avformat_query_codec(&container, codec_->id, kCompliance) == 0) {
        throw OutputError("the " + std::string(container.name) + " container cannot hold " +
                          avcodec_get_name(codec_->id) + " video from the " + codec_->name +
                          " encoder; choose another --encoder or container");
    }
    const bool alpha = source_ ? source_->HasAlpha() : info_.format == cli::PixelFormat::RGB32;
    const AVPixelFormat preferred = source_ ? source_->SourceFormat() : AV_PIX_FMT_NONE;
    const AVPixelFormat format = ChooseEncoderFormat(*codec_, container, info_.format, alpha, preferred);
    layout_ = &LayoutOf(format);

    encoder_ = avcodec_alloc_context3(codec_);
    if (!encoder_) throw std::bad_alloc();
    encoder_->width = info_.width;
    encoder_->height = info_.height;
    encoder_->pix_fmt = format;
    encoder_->time_base = timeBase_;
    encoder_->framerate = AVRational{static_cast<int>(info_.fpsNumerator), static_cast<int>(info_.fpsDenominator)};
    encoder_->thread_count = 0;
    if (source_) {
        const AVCodecParameters& in = *source_->Format().streams[source_->VideoIndex()]->codecpar;
        encoder_->sample_aspect_ratio = in.sample_aspect_ratio;
        encoder_->color_range = in.color_range;
        if (in.format == AV_PIX_FMT_YUVJ420P || in.format == AV_PIX_FMT_YUVJ422P)
            encoder_->color_range = AVCOL_RANGE_JPEG;
        encoder_->color_primaries = in.color_primaries;
        encoder_->color_trc = in.color_trc;
        encoder_->colorspace = in.color_space;
        encoder_->chroma_sample_location = in.chroma_location;
        encoder_->field_order = in.field_order;
        if (in.field_order != AV_FIELD_UNKNOWN && in.field_order != AV_FIELD_PROGRESSIVE) {
            // Interlaced pictures stay interlaced: coded as fields where the
            // encoder can (x264), not blended into progressive frames.
            encoder_->flags |= AV_CODEC_FLAG_INTERLACED_DCT | AV_CODEC_FLAG_INTERLACED_ME;
        }
    }
    if (container.flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* settings = EncoderSettings(*codec_, options);
    const int opened = avcodec_open2(encoder_, codec_, &settings);
    try {
        if (opened < 0) throw Failure("cannot open the " + std::string(codec_->name) + " encoder", opened);
        CheckAllUsed(*codec_, settings);
    } catch (...) {
        av_dict_free(&settings);
        throw;
    }
    av_dict_free(&settings);
}

void FileWriter::AddVideoStream() {
    video_ = avformat_new_stream(output_, nullptr);
    if (!video_) throw std::bad_alloc();
    const int copied = avcodec_parameters_from_context(video_->codecpar, encoder_);
    if (copied < 0) throw Failure("cannot describe the video stream", copied);
    video_->time_base = encoder_->time_base;
    video_->avg_frame_rate = encoder_->framerate;
    video_->sample_aspect_ratio = encoder_->sample_aspect_ratio;
    if (source_) {
        const AVStream& in = *source_->Format().streams[source_->VideoIndex()];
        CopyStreamTags(in, *video_);
        video_->disposition = in.disposition;
        CopySideData(in, *video_, true);
    }
}

void FileWriter::AddCopiedStreams() {
    const AVFormatContext& input = source_->Format();
    outputIndex_ = media::AddCopiedStreams(input, source_->VideoIndex(), *output_,
                                           path_ == "-" ? "standard output" : path_);
    std::vector<bool> relayed(input.nb_streams);
    for (std::size_t i = 0; i < relayed.size(); ++i) relayed[i] = outputIndex_[i] >= 0;
    source_->RelayStreams(std::move(relayed));
}

void FileWriter::OpenFile() {
    if (!(output_->oformat->flags & AVFMT_NOFILE)) {
        const std::string url = path_ == "-" ? "pipe:1" : "file:" + path_;
        const int opened = avio_open2(&output_->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
        if (opened < 0) throw OutputError("cannot open: " + ErrorText(opened));
    }
    fileOpen_ = true;
    const int written = avformat_write_header(output_, nullptr);
    if (written < 0) throw Failure("cannot write the " + std::string(output_->oformat->name) + " header", written);
}

void FileWriter::WriteFrame(const FrameOut& frame) {
    try {
        Write(frame);
    } catch (const OutputError&) {
        throw;
    } catch (const std::exception& error) {
        // The pipeline takes output faults as I/O errors; nothing else may leave.
        throw OutputError(error.what());
    }
}

void FileWriter::Write(const FrameOut& frame) {
    const cli::FrameProperties* properties = frame.properties;
    std::int64_t pts;
    std::int64_t duration = 0;
    if (properties && properties->pts) {
        const std::int64_t inputPts = *properties->pts;
        if (offset_ == AV_NOPTS_VALUE) offset_ = av_rescale_q(inputPts, timeBase_, AV_TIME_BASE_Q);
        pts = inputPts - av_rescale_q(offset_, AV_TIME_BASE_Q, timeBase_);
        duration = properties->duration.value_or(0);
        lastEnd_ = av_rescale_q(inputPts + duration, timeBase_, AV_TIME_BASE_Q);
    } else {
        if (offset_ == AV_NOPTS_VALUE) offset_ = 0;
        pts = framesWritten_;
        duration = 1;
        if (!source_) lastEnd_ = av_rescale_q(pts + 1, timeBase_, AV_TIME_BASE_Q);
    }
    // Encoders refuse a time that does not move forward.
    if (lastPts_ != AV_NOPTS_VALUE && pts <= lastPts_) pts = lastPts_ + 1;
    lastPts_ = pts;

    if (source_) CopyRelayed(lastEnd_);
    const int writable = av_frame_make_writable(frame_);
    if (writable < 0) throw Failure("cannot get a frame for the encoder", writable);
    CopyFromHost(frame, info_.format, *layout_, *frame_);
    frame_->pts = pts;
    frame_->pkt_duration = duration;
    frame_->pict_type = AV_PICTURE_TYPE_NONE;
    frame_->key_frame = 0;
    const std::uint32_t flags = properties ? properties->flags : 0u;
    frame_->interlaced_frame = (flags & cli::kInterlaced) != 0;
    frame_->top_field_first = (flags & cli::kTopFieldFirst) != 0;
    frame_->sample_aspect_ratio = encoder_->sample_aspect_ratio;
    frame_->color_range = encoder_->color_range;
    frame_->color_primaries = encoder_->color_primaries;
    frame_->color_trc = encoder_->color_trc;
    frame_->colorspace = encoder_->colorspace;
    frame_->chroma_location = encoder_->chroma_sample_location;
    durations_[static_cast<std::size_t>(framesWritten_) % durations_.size()] = {pts, duration};
    Encode(frame_);
    ++framesWritten_;
}

void FileWriter::Encode(AVFrame* frame) {
    const int sent = avcodec_send_frame(encoder_, frame);
    if (sent < 0 && sent != AVERROR_EOF) throw Failure("the " + std::string(codec_->name) + " encoder failed", sent);
    for (;;) {
        const int got = avcodec_receive_packet(encoder_, packet_);
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
        if (got < 0) throw Failure("the " + std::string(codec_->name) + " encoder failed", got);
        if (packet_->duration <= 0) {
            for (const auto& entry : durations_)
                if (entry.first == packet_->pts && entry.second > 0) packet_->duration = entry.second;
        }
        av_packet_rescale_ts(packet_, encoder_->time_base, video_->time_base);
        packet_->stream_index = video_->index;
        const int written = av_interleaved_write_frame(output_, packet_);
        if (written < 0) throw Failure("writing the video failed", written);
    }
}

void FileWriter::CopyRelayed(std::int64_t limit) {
    const std::vector<AVRational>& timeBases = source_->TimeBases();
    PacketRelay& relay = source_->Relay();
    while (AVPacket* packet = relay.PopStartingBefore(limit, timeBases)) {
        const auto in = static_cast<std::size_t>(packet->stream_index);
        const int out = outputIndex_[in];
        const std::int64_t start = PacketStart(*packet, timeBases[in]);
        // A late start leaves out what starts before the first frame, as the
        // end leaves out what starts after the last: each packet of a file
        // cut into ranges lands in exactly one of them.
        if (out < 0 || (startsLate_ && start != AV_NOPTS_VALUE && start < offset_)) {
            relay.Recycle(packet);
            continue;
        }
        const std::int64_t shift = av_rescale_q(offset_, AV_TIME_BASE_Q, timeBases[in]);
        if (packet->pts != AV_NOPTS_VALUE) packet->pts -= shift;
        if (packet->dts != AV_NOPTS_VALUE) packet->dts -= shift;
        AVStream& stream = *output_->streams[out];
        av_packet_rescale_ts(packet, timeBases[in], stream.time_base);
        packet->stream_index = out;
        packet->pos = -1;
        const int written = av_interleaved_write_frame(output_, packet);
        relay.Recycle(packet);
        if (written < 0) {
            throw Failure("copying " + StreamLabel(*source_->Format().streams[in]) + " failed", written);
        }
    }
}

void FileWriter::Finish() {
    if (finished_) return;
    finished_ = true;
    Encode(nullptr);
    if (source_ && startsLate_ && framesWritten_ == 0) {
        // A range that starts past the last frame holds nothing of the input.
        const std::vector<AVRational>& timeBases = source_->TimeBases();
        while (AVPacket* packet = source_->Relay().PopStartingBefore(AV_NOPTS_VALUE, timeBases))
            source_->Relay().Recycle(packet);
    } else if (source_) {
        if (offset_ == AV_NOPTS_VALUE) offset_ = source_->StartTime();
        // Read to its end, the input's other streams go out whole; a range
        // or a fault cuts them where the video stops.
        const std::int64_t end = source_->ReadToEnd() ? AV_NOPTS_VALUE : lastEnd_;
        source_->RelayRest(end == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : end);
        CopyRelayed(end == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : end);
        if (end != AV_NOPTS_VALUE) {
            // What starts after the last frame stays out.
            const std::vector<AVRational>& timeBases = source_->TimeBases();
            while (AVPacket* packet = source_->Relay().PopStartingBefore(AV_NOPTS_VALUE, timeBases))
                source_->Relay().Recycle(packet);
        }
    }
    const int trailer = av_write_trailer(output_);
    if (trailer < 0) throw Failure("cannot finish the file", trailer);
    if (output_->pb && !(output_->oformat->flags & AVFMT_NOFILE)) {
        const int closed = avio_closep(&output_->pb);
        if (closed < 0) throw Failure("closing failed", closed);
    }
}

void FileWriter::Close() {
    if (output_ && output_->pb && !(output_->oformat->flags & AVFMT_NOFILE)) avio_closep(&output_->pb);
    avformat_free_context(output_);
    output_ = nullptr;
    avcodec_free_context(&encoder_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
}

OutputError FileWriter::Failure(const std::string& what, int code) const {
    std::string message = what + ": " + ErrorText(code);
    const std::string logged = TakeOutputError();
    if (!logged.empty()) message += " (" + logged + ")";
    return OutputError(message);
}

}  // namespace media
}  // namespace harnox
