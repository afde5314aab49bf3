/*
 * Encodes the pipeline's frames into a container picked by --format or the output name. When there
 * is a source, it also copies or re-encodes the input's other streams beside the video. The
 * constructor sets up the container, encoder, streams and header in that order. WriteFrame then
 * shifts each frame's time by offset_, muxes the relayed packets that start before the frame ends,
 * and encodes the frame. Finish drains the encoder, copies what the relay still holds and writes
 * the trailer. The reader's thread may mux relayed packets through CopyOverflow when the relay
 * fills, so every write to the muxer is made under muxing_, and a failure there waits in
 * overflowFailure_.
 */
#include "cli/media/media_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

#include "cli/media/display_rotation.h"
#include "cli/media/encoder_setup.h"
#include "cli/media/frame_fields.h"
#include "cli/media/frame_orientation.h"
#include "cli/media/library_log.h"
#include "cli/media/pixel_copy.h"
#include "cli/media/stream_copy.h"
#include "cli/streams/header_text.h"

namespace harnox {
namespace media {

FileWriter::FileWriter(const MediaOutputOptions& options, const StreamInfo& info)
    : path_(options.path),
      file_(options.file.empty() ? options.path : options.file),
      info_(info),
      source_(options.source),
      relay_(options.relay),
      startsLate_(options.startsLate),
      conversions_(BestConversions()),
      copyOnly_(options.copyOnly),
      writeConverted_([this](AVPacket& packet) { WriteConverted(packet); }) {
    // Checked first, because every path that copies streams calls into relay_ without testing it.
    if (source_ && !relay_) throw std::invalid_argument("copying the input's streams needs their relay");
    CaptureLibraryLog();
    TakeOutputError();
    try {
        const char* byName = options.format.empty() ? nullptr : options.format.c_str();
        // A --format name picks the muxer by itself; only without one is the container guessed
        // from the output path.
        const AVOutputFormat* container =
            av_guess_format(byName, byName ? nullptr : path_.c_str(), nullptr);
        if (!container) {
            throw OutputError(byName ? "--format: FFmpeg writes no container " + cli::QuoteName(options.format)
                                     : "cannot tell a container from the name; give --format NAME "
                                       "(mkv, mp4, nut, ...)");
        }
        AVFormatContext* made = nullptr;
        const int result = avformat_alloc_output_context2(&made, container, nullptr, nullptr);
        output_.reset(made);
        if (result < 0) throw Failure("cannot set up the " + std::string(container->name) + " container", result);
        // Streams copied as they are go wherever the muxer can put them, as
        // FLAC and Opus in mp4, which this FFmpeg still calls experimental.
        output_->strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
        if (source_) {
            // With a source, the video keeps the input's time base, so input timestamps pass
            // through with only the shift. offset_ is that shift in AV_TIME_BASE units
            // (microseconds): the input's start, or, for a late start, left for the first timed
            // frame to set.
            timeBase_ = source_->Video().time_base;
            if (!startsLate_) offset_ = source_->StartTime();
        } else {
            // Without a source, one tick is one frame: at 30000/1001 fps the time base is
            // 1001/30000, and frame n can take pts n.
            timeBase_ = AVRational{static_cast<int>(info_.fpsDenominator), static_cast<int>(info_.fpsNumerator)};
            offset_ = 0;
        }
        // Must come before SetUpEncoder, which swaps width and height for a turn that transposes.
        ChooseOrientation(options.autorotate);
        SetUpEncoder(options);
        AddVideoStream();
        if (source_) {
            AddCopiedStreams();
            av_dict_copy(&output_->metadata, source_->Header().metadata, 0);
            av_dict_set(&output_->metadata, "encoder", nullptr, 0);
            if (!startsLate_) CopyChapters(source_->Header(), offset_, *output_);
        }
        OpenFile();
        // The overflow callback starts only once offset_ is known, because CopyPacket shifts every
        // packet by it; with a late start, Write starts it at the first timed frame.
        if (source_ && offset_ != AV_NOPTS_VALUE) StartOverflow();
        frame_ = MakeFrame();
        packet_ = MakePacket();
        frame_->format = encoder_->pix_fmt;
        frame_->width = encoder_->width;
        frame_->height = encoder_->height;
        const int got = av_frame_get_buffer(frame_.get(), 0);
        if (got < 0) throw Failure("cannot allocate a frame", got);
    } catch (...) {
        // Closed before it goes, so nothing is written after. Only a
        // regular file this writer made goes: never a device, a FIFO or a
        // file that was there before.
        output_.reset();
        // lstat, so a symbolic link is never followed to its target. fileCreated_ is true only
        // when OpenFile found nothing at the path before opening it.
        struct stat status;
        if (fileCreated_ && ::lstat(file_.c_str(), &status) == 0 && S_ISREG(status.st_mode))
            ::unlink(file_.c_str());
        throw;
    }
}

FileWriter::~FileWriter() {
    // Unhooked first, so the reader's thread cannot reach CopyOverflow on a writer being
    // destroyed.
    if (relay_) relay_->SetOverflow(nullptr);
    // A writer dropped without Finish still gets its trailer; errors are swallowed because a
    // destructor must not throw.
    if (fileOpen_ && !finished_) {
        try {
            Finish();
        } catch (const std::exception&) {
            // Destruction after a failure: the message went out already.
        }
    }
}

void FileWriter::ChooseOrientation(bool autorotate) {
    if (!source_) return;
    const std::optional<PlaneOrientation> turn = OrientationOf(DisplayMatrixOf(source_->Video()));
    // With no readable turn (turn empty) and a container that drops the matrix, the code still
    // goes on to the warning below.
    if ((turn && turn->Identity()) || KeepsDisplayMatrix(*output_->oformat)) return;
    // A turn would move the samples kept beside an odd-sized frame's planes.
    const bool odd = info_.format.HasOddEdge(static_cast<std::size_t>(info_.width),
                                             static_cast<std::size_t>(info_.height));
    // The pixels are turned only when asked to, when the turn is known, when the frame has no odd
    // edge and when the format can take that orientation; in every other case the rotation is lost
    // and a warning says so.
    if (autorotate && turn && !odd && CanOrient(info_.format, *turn)) {
        orientation_ = *turn;
        return;
    }
    std::fprintf(stderr,
                 "harnox: warning: %s: the %s container cannot hold the video's rotation; it is "
                 "dropped and the frames are written as stored\n",
                 path_ == "-" ? "standard output" : path_.c_str(), output_->oformat->name);
}

std::size_t FileWriter::StagingBytes() const {
    // The bytes a slot needs to hold the turned frame; zero when nothing is turned.
    return orientation_.Identity() ? 0 : OrientedFrameBytes(info_.format, info_.width, info_.height);
}

void FileWriter::Stage(cli::WriteSlot& slot) const {
    if (orientation_.Identity()) return;
    // OrientFrame writes into slot.staging, and the slot's frame is replaced by what it returns.
    slot.frame = OrientFrame(slot.frame, info_.format, info_.width, info_.height, orientation_, slot.staging);
    slot.staged = true;
}

void FileWriter::SetUpEncoder(const MediaOutputOptions& options) {
    const AVOutputFormat& container = *output_->oformat;
    const bool alpha = source_ ? source_->HasAlpha() : info_.format.HasAlpha();
    const AVPixelFormat preferred = source_ ? source_->SourceFormat() : AV_PIX_FMT_NONE;
    const ClipFormat clip{info_.format, alpha, preferred, source_ ? source_->Video().codecpar->codec_id : AV_CODEC_ID_NONE};
    codec_ = &FindEncoder(options, container, clip);
    // avformat_query_codec returns 0 only when the muxer is known not to hold the codec; a
    // negative "unknown" answer lets setup go on.
    if (avformat_query_codec(&container, codec_->id, kCompliance) == 0) {
        throw OutputError("the " + std::string(container.name) + " container cannot hold " +
                          avcodec_get_name(codec_->id) + " video from the " + codec_->name +
                          " encoder; choose another --encoder or container");
    }
    const AVPixelFormat format = ChooseEncoderFormat(*codec_, container, info_.format, alpha, preferred);
    layout_ = LayoutOf(format);

    encoder_ = MakeCodecContext(codec_);
    // A transposing turn swaps the sides: a 1920x1080 input turned a quarter is encoded as
    // 1080x1920.
    encoder_->width = orientation_.transpose ? info_.height : info_.width;
    encoder_->height = orientation_.transpose ? info_.width : info_.height;
    encoder_->pix_fmt = format;
    encoder_->time_base = timeBase_;
    encoder_->framerate = AVRational{static_cast<int>(info_.fpsNumerator), static_cast<int>(info_.fpsDenominator)};
    encoder_->thread_count = 0;
    if (source_) {
        const AVCodecParameters& in = *source_->Video().codecpar;
        encoder_->sample_aspect_ratio = in.sample_aspect_ratio;
        // The pixel aspect inverts with the turn, so 4:3 becomes 3:4; an unset aspect (num 0) is
        // kept as it is.
        if (orientation_.transpose && in.sample_aspect_ratio.num > 0)
            encoder_->sample_aspect_ratio = AVRational{in.sample_aspect_ratio.den, in.sample_aspect_ratio.num};
        encoder_->color_range = in.color_range;
        // The yuvj formats mean full range even when the parameters leave the range unset.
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
    // Containers that keep codec headers in the stream description need the encoder to put them in
    // extradata.
    if (container.flags & AVFMT_GLOBALHEADER) encoder_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    DictionaryPtr settings = EncoderSettings(*codec_, options);
    // avcodec_open2 takes the options it uses out of the dictionary, so CheckAllUsed is handed
    // only what was left over.
    const int opened = WithDictionary(
        settings, [&](AVDictionary** left) { return avcodec_open2(encoder_.get(), codec_, left); });
    if (opened < 0) throw Failure("cannot open the " + std::string(codec_->name) + " encoder", opened);
    CheckAllUsed(*codec_, settings.get());
}

void FileWriter::AddVideoStream() {
    video_ = avformat_new_stream(output_.get(), nullptr);
    if (!video_) throw std::bad_alloc();
    const int copied = avcodec_parameters_from_context(video_->codecpar, encoder_.get());
    if (copied < 0) throw Failure("cannot describe the video stream", copied);
    // The muxer may change this time base when it writes the header; Encode rescales each packet
    // into whatever it ends up as.
    video_->time_base = encoder_->time_base;
    video_->avg_frame_rate = encoder_->framerate;
    video_->sample_aspect_ratio = encoder_->sample_aspect_ratio;
    if (source_) {
        const AVStream& in = source_->Video();
        CopyStreamTags(in, *video_);
        video_->disposition = in.disposition;
        CopySideData(in, *video_, true, !orientation_.Identity());
    }
}

void FileWriter::AddCopiedStreams() {
    CopiedStreams streams = media::AddCopiedStreams(source_->Header(), source_->VideoIndex(), *output_,
                                                    path_ == "-" ? "standard output" : cli::QuoteName(path_),
                                                    !copyOnly_);
    // outputIndex_ maps each input stream index to its output stream, or to a negative value when
    // the stream is left out. reencoded_ holds a conversion for the streams that are re-encoded
    // and null for those copied as they are.
    outputIndex_ = std::move(streams.outputIndex);
    reencoded_ = std::move(streams.conversions);
    std::vector<bool> copied(outputIndex_.size());
    for (std::size_t i = 0; i < copied.size(); ++i) copied[i] = outputIndex_[i] >= 0;
    // The relay keeps packets of copied streams only, so it does not fill up with packets
    // CopyPacket would drop.
    relay_->KeepOnly(copied);
}

void FileWriter::OpenFile() {
    if (!(output_->oformat->flags & AVFMT_NOFILE)) {
        // "-" writes to standard output. Other names get the file: protocol, so a colon in the
        // name is not read as a protocol.
        const std::string url = file_ == "-" ? "pipe:1" : "file:" + file_;
        struct stat existing;
        // Decided before avio_open2 creates the file: only a path that did not exist may be
        // deleted when construction fails.
        fileCreated_ = file_ != "-" && ::lstat(file_.c_str(), &existing) != 0 && errno == ENOENT;
        const int opened = avio_open2(&output_->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, nullptr);
        if (opened < 0) throw OutputError("cannot open: " + ErrorText(opened));
    }
    fileOpen_ = true;
    const int written = avformat_write_header(output_.get(), nullptr);
    if (written < 0) throw Failure("cannot write the " + std::string(output_->oformat->name) + " header", written);
}

// Every exception leaves as an OutputError carrying the same message; an OutputError passes
// through untouched.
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
    // A frame with an input time keeps that time, minus offset_; a frame without one is placed at
    // its count and lasts one tick.
    if (properties && properties->pts) {
        const std::int64_t inputPts = *properties->pts;
        if (offset_ == AV_NOPTS_VALUE) {
            // The first timed frame fixes the shift. At time base 1/90000 and input pts 180000,
            // offset_ becomes 2000000 microseconds and that frame gets pts 0.
            offset_ = av_rescale_q(inputPts, timeBase_, AV_TIME_BASE_Q);
            // Copying out of time order needs the shift, known from now on.
            if (source_) StartOverflow();
        }
        pts = inputPts - av_rescale_q(offset_, AV_TIME_BASE_Q, timeBase_);
        duration = properties->duration.value_or(0);
        // lastEnd_ is the frame's unshifted end in microseconds: pts 180000 with duration 3003
        // gives 2033367.
        lastEnd_ = av_rescale_q(inputPts + duration, timeBase_, AV_TIME_BASE_Q);
    } else {
        if (offset_ == AV_NOPTS_VALUE) offset_ = 0;
        pts = framesWritten_;
        duration = 1;
        // With a source, an untimed frame does not move lastEnd_, so CopyRelayed keeps the end of
        // the last timed frame.
        if (!source_) lastEnd_ = av_rescale_q(pts + 1, timeBase_, AV_TIME_BASE_Q);
    }
    // Encoders refuse a time that does not move forward.
    if (lastPts_ != AV_NOPTS_VALUE && pts <= lastPts_) pts = lastPts_ + 1;
    // A repeated or earlier time moves one tick past the last: pts 5 after 5 becomes 6.
    lastPts_ = pts;

    // Packets of the other streams that start before this frame ends are muxed first, which keeps
    // them interleaved with the video.
    if (source_) CopyRelayed(lastEnd_);
    // The encoder may still hold a reference to the last picture's buffers; in that case making
    // the frame writable gives it fresh ones, so the copy below does not overwrite that picture.
    const int writable = av_frame_make_writable(frame_.get());
    if (writable < 0) throw Failure("cannot get a frame for the encoder", writable);
    CopyFromHost(frame, info_.format, *layout_, conversions_, *frame_,
                 properties ? &properties->chromaEdge : nullptr);
    frame_->pts = pts;
    SetFrameDuration(*frame_, duration);
    frame_->pict_type = AV_PICTURE_TYPE_NONE;
    const std::uint32_t flags = properties ? properties->flags : 0u;
    MarkForEncoder(*frame_, (flags & cli::kInterlaced) != 0, (flags & cli::kTopFieldFirst) != 0);
    frame_->sample_aspect_ratio = encoder_->sample_aspect_ratio;
    frame_->color_range = encoder_->color_range;
    frame_->color_primaries = encoder_->color_primaries;
    frame_->color_trc = encoder_->color_trc;
    frame_->colorspace = encoder_->colorspace;
    frame_->chroma_location = encoder_->chroma_sample_location;
    // durations_ is a ring in which slot framesWritten_ modulo its size holds this frame's pts and
    // duration, so only the most recent durations_.size() frames can be looked up.
    durations_[static_cast<std::size_t>(framesWritten_) % durations_.size()] = {pts, duration};
    Encode(frame_.get());
    ++framesWritten_;
}

void FileWriter::Encode(AVFrame* frame) {
    // A null frame drains the encoder; AVERROR_EOF from a send that comes after the drain is let
    // through.
    const int sent = avcodec_send_frame(encoder_.get(), frame);
    if (sent < 0 && sent != AVERROR_EOF) throw Failure("the " + std::string(codec_->name) + " encoder failed", sent);
    for (;;) {
        const int got = avcodec_receive_packet(encoder_.get(), packet_.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) return;
        if (got < 0) throw Failure("the " + std::string(codec_->name) + " encoder failed", got);
        // A packet with no duration takes the duration of the ringed frame with the same pts; if
        // that frame has left the ring, the duration stays unset.
        if (packet_->duration <= 0) {
            for (const auto& entry : durations_)
                if (entry.first == packet_->pts && entry.second > 0) packet_->duration = entry.second;
        }
        av_packet_rescale_ts(packet_.get(), encoder_->time_base, video_->time_base);
        packet_->stream_index = video_->index;
        // Held only for the write, because CopyOverflow on the reader's thread writes to the same
        // muxer.
        std::lock_guard<std::mutex> lock(muxing_);
        const int written = av_interleaved_write_frame(output_.get(), packet_.get());
        if (written < 0) throw Failure("writing the video failed", written);
        ++packetsOut_;
    }
}

void FileWriter::CopyRelayed(std::int64_t limit) {
    const std::vector<AVRational>& timeBases = source_->TimeBases();
    std::lock_guard<std::mutex> lock(muxing_);
    // A failure met on the reader's thread is thrown here, on the writer's next turn.
    if (overflowFailure_) std::rethrow_exception(overflowFailure_);
    while (PacketPtr packet = relay_->PopStartingBefore(limit, timeBases)) CopyPacket(std::move(packet));
}

void FileWriter::StartOverflow() {
    // From now on, when the relay is full, the reader's thread muxes from it through CopyOverflow.
    relay_->SetOverflow([this] { CopyOverflow(); });
}

// On the reader's thread: a failure waits for the writer's next turn.
void FileWriter::CopyOverflow() {
    std::lock_guard<std::mutex> lock(muxing_);
    // Nothing may be written after the trailer, and after one failure nothing more is tried.
    if (trailerWritten_ || overflowFailure_) return;
    try {
        while (PacketPtr packet = relay_->PopWhileFull()) CopyPacket(std::move(packet));
    } catch (...) {
        // Kept rather than thrown, since this runs on the reader's thread; CopyRelayed and Finish
        // rethrow it.
        overflowFailure_ = std::current_exception();
    }
}

void FileWriter::CopyPacket(PacketPtr packet) {
    const std::vector<AVRational>& timeBases = source_->TimeBases();
    const auto in = static_cast<std::size_t>(packet->stream_index);
    if (in >= outputIndex_.size() || in >= timeBases.size()) {
        // Not a stream of the header the output was made from.
        relay_->Recycle(std::move(packet));
        return;
    }
    const int out = outputIndex_[in];
    const std::int64_t start = PacketStart(*packet, timeBases[in]);
    // A late start leaves out what starts before the first frame, as the
    // end leaves out what starts after the last: each packet of a file
    // cut into ranges lands in exactly one of them.
    if (out < 0 || (startsLate_ && start != AV_NOPTS_VALUE && start < offset_)) {
        relay_->Recycle(std::move(packet));
        return;
    }
    // offset_ is converted into each stream's own time base, so 2000000 microseconds is 96000 at
    // 1/48000; an unset pts or dts stays unset.
    const std::int64_t shift = av_rescale_q(offset_, AV_TIME_BASE_Q, timeBases[in]);
    if (packet->pts != AV_NOPTS_VALUE) packet->pts -= shift;
    if (packet->dts != AV_NOPTS_VALUE) packet->dts -= shift;
    // The conversion writes its own packets through WriteConverted; the input packet only goes
    // back to the relay.
    if (reencoded_[in]) {
        Reencode(in, packet.get());
        relay_->Recycle(std::move(packet));
        return;
    }
    AVStream& stream = *output_->streams[out];
    av_packet_rescale_ts(packet.get(), timeBases[in], stream.time_base);
    packet->stream_index = out;
    // The input's byte position means nothing in the output file, so it is marked unknown.
    packet->pos = -1;
    KeepInOrder(*packet, in);
    const int written = av_interleaved_write_frame(output_.get(), packet.get());
    relay_->Recycle(std::move(packet));
    // The packet has already gone back to the relay, whichever way the write went.
    if (written < 0) {
        throw Failure("copying " + StreamLabel(*source_->Header().streams[in]) + " failed", written);
    }
}

void FileWriter::Reencode(std::size_t in, const AVPacket* packet) {
    // WriteConverted, called back from Convert, reads from reencoding_ which stream it serves; a
    // null packet drains the conversion.
    reencoding_ = in;
    try {
        reencoded_[in]->Convert(packet, writeConverted_);
    } catch (const OutputError&) {
        throw;
    } catch (const std::runtime_error& error) {
        throw OutputError("re-encoding " + StreamLabel(*source_->Header().streams[in]) + " failed: " + error.what());
    }
}

void FileWriter::WriteConverted(AVPacket& packet) {
    const int out = outputIndex_[reencoding_];
    av_packet_rescale_ts(&packet, reencoded_[reencoding_]->TimeBase(), output_->streams[out]->time_base);
    packet.stream_index = out;
    KeepInOrder(packet, reencoding_);
    const int written = av_interleaved_write_frame(output_.get(), &packet);
    if (written < 0) {
        throw Failure("writing the re-encoded " + StreamLabel(*source_->Header().streams[reencoding_]) + " failed",
                      written);
    }
}

// A muxer refuses a time that goes back (mp4: "non monotonically increasing
// dts"), and the run would end without the file's index. As ffmpeg does, such
// a packet of a copied stream is moved to just after the one before.
void FileWriter::KeepInOrder(AVPacket& packet, std::size_t in) {
    const auto out = static_cast<std::size_t>(packet.stream_index);
    // Both vectors are indexed by output stream and grow on first use: the last dts written, and
    // whether that stream has been warned about.
    if (lastDts_.size() <= out) lastDts_.resize(out + 1, AV_NOPTS_VALUE);
    if (reordered_.size() <= out) reordered_.resize(out + 1);
    // A pts before its dts is first raised to the dts.
    if (packet.pts != AV_NOPTS_VALUE && packet.dts != AV_NOPTS_VALUE && packet.pts < packet.dts)
        packet.pts = packet.dts;
    std::int64_t& last = lastDts_[out];
    if (packet.dts != AV_NOPTS_VALUE && last != AV_NOPTS_VALUE) {
        // Muxers with AVFMT_TS_NONSTRICT accept an equal dts, while others need it to rise. After
        // dts 1000, a packet at 990 becomes 1001 (1000 when non-strict), and a pts below that
        // rises with it.
        const std::int64_t least = last + ((output_->oformat->flags & AVFMT_TS_NONSTRICT) ? 0 : 1);
        if (packet.dts < least) {
            // The warning is given once per stream.
            if (!reordered_[out]) {
                reordered_[out] = true;
                std::fprintf(stderr, "harnox: warning: %s: the times of %s go back; moved forward to keep their order\n",
                             path_ == "-" ? "standard output" : path_.c_str(),
                             StreamLabel(*source_->Header().streams[in]).c_str());
            }
            if (packet.pts != AV_NOPTS_VALUE && packet.pts < least) packet.pts = least;
            packet.dts = least;
        }
    }
    if (packet.dts != AV_NOPTS_VALUE) last = packet.dts;
}

// However the run ends, the trailer is written: a file without it (mp4's
// index) does not play.
void FileWriter::Finish() {
    // Runs once, whether it is called by the pipeline or from the destructor.
    if (finished_) return;
    finished_ = true;
    // Only the first failure is kept, and it is rethrown after the trailer, so each later step
    // still runs.
    std::exception_ptr failure;
    try {
        Encode(nullptr);
    } catch (...) {
        failure = std::current_exception();
    }
    if (source_) {
        try {
            CopyRest();
        } catch (...) {
            if (!failure) failure = std::current_exception();
        }
    }
    // Unhooked before the trailer, so the reader's thread stops calling into the writer.
    if (relay_) relay_->SetOverflow(nullptr);
    int trailer;
    {
        std::lock_guard<std::mutex> lock(muxing_);
        // Set under the lock, so a CopyOverflow already waiting for it returns without writing
        // after the trailer.
        trailerWritten_ = true;
        // A failure from the reader's thread counts only when nothing here failed first.
        if (!failure) failure = overflowFailure_;
        trailer = av_write_trailer(output_.get());
    }
    if (failure) std::rethrow_exception(failure);
    if (trailer < 0) throw Failure("cannot finish the file", trailer);
    if (output_->pb && !(output_->oformat->flags & AVFMT_NOFILE)) {
        // Closed here rather than with the context, for its error.
        const int closed = avio_closep(&output_->pb);
        if (closed < 0) throw Failure("closing failed", closed);
    }
}

void FileWriter::CopyRest() {
    if (startsLate_ && framesWritten_ == 0) {
        // A range that starts past the last frame holds nothing of the input.
        relay_->Clear();
        return;
    }
    // If the shift is still unset here, it falls back to the input's start, as the constructor
    // takes it.
    if (offset_ == AV_NOPTS_VALUE) offset_ = source_->StartTime();
    // Read to its end, the input's other streams go out whole; a range or a
    // fault cuts them where the video stops, and what starts after stays out.
    const std::int64_t end = relay_->InputEnded() ? AV_NOPTS_VALUE : lastEnd_;
    // The end is in microseconds, or AV_NOPTS_VALUE for none; CopyRelayed then muxes the relayed
    // packets that start before it.
    relay_->ReadRest(end);
    CopyRelayed(end);
    // Whatever CopyRelayed did not take is thrown away.
    relay_->Clear();
    // What the conversions still hold ends their streams.
    std::lock_guard<std::mutex> lock(muxing_);
    // Under the lock, because the conversions' last packets go to the shared muxer.
    for (std::size_t in = 0; in < reencoded_.size(); ++in)
        if (reencoded_[in]) Reencode(in, nullptr);
}

OutputError FileWriter::Failure(const std::string& what, int code) const {
    std::string message = what + ": " + ErrorText(code);
    // When the library has logged an error of its own, it is added in brackets after FFmpeg's
    // error text.
    const std::string logged = TakeOutputError();
    if (!logged.empty()) message += " (" + logged + ")";
    return OutputError(message);
}

}  // namespace media
}  // namespace harnox
