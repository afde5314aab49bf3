// Jumping to a frame of a video file: the demuxer seeks to the key frame
// before it, the decoder starts afresh there, and the frames shown before
// the one sought are decoded and dropped.
#include <cstdint>
#include <optional>

#include "cli/media/library_log.h"
#include "cli/media/media_reader.h"

namespace harnox {
namespace media {
namespace {

// Key frames tried before the one nearest the frame sought, before decoding
// starts at the stream's start.
constexpr int kKeysBack = 2;

}  // namespace

const FrameIndex* FileReader::Index() {
    if (!indexRead_) {
        indexRead_ = true;
        // The index's own demuxer logs what it finds on its pass; none of
        // it concerns the frames this reader hands out.
        const InputErrors before = InputErrorsSoFar();
        try {
            index_ = FrameIndex::Read(fd_, *format_->streams[video_], firstPts_);
        } catch (const cli::StreamFault&) {
            index_.reset();
        }
        const InputErrors after = InputErrorsSoFar();
        inputErrors_ += after.count - before.count;
        decoderErrors_ += after.decoderCount - before.decoderCount;
        TakeInputNotes();
    }
    return index_ ? &*index_ : nullptr;
}

std::int64_t FileReader::CountFrames() {
    if (!io_->Regular()) return -1;
    const FrameIndex* index = Index();
    return index ? index->Frames() : -1;
}

void FileReader::RestartDecoding() {
    avcodec_flush_buffers(decoder_.get());
    av_frame_unref(frame_.get());
    av_packet_unref(packet_.get());
    havePending_ = false;
    draining_ = false;
    ended_ = false;
    faulted_ = false;
    pendingFault_.reset();
}

bool FileReader::SeekToFrame(std::int64_t frame) {
    if (relay_ || frame < 0 || !io_->Regular()) return false;
    const FrameIndex* index = Index();
    if (!index) return false;
    RestartDecoding();
    frameIndex_ = frame;
    if (frame >= index->Frames()) {
        avcodec_send_packet(decoder_.get(), nullptr);
        draining_ = true;
        return true;
    }
    const std::int64_t pts = index->Frame(frame).pts;
    const std::optional<IndexedPacket> nearest = index->KeyFor(frame, 0);
    // A key frame that does not start a clean decode (one that is not an
    // instantaneous refresh, whose followers refer past it) shows as errors
    // or as a frame that never comes: decoding starts over a key frame or
    // two earlier, where the frames before the nearest key frame may miss
    // what they refer to, then at the stream's start, as a read from the
    // start would decode it.
    for (int earlier = 0; earlier <= kKeysBack + 1; ++earlier) {
        const std::optional<IndexedPacket> key =
            earlier <= kKeysBack ? index->KeyFor(frame, earlier) : std::nullopt;
        if (earlier > 0) RestartDecoding();
        const IndexedPacket& start = key ? *key : index->First();
        // Demuxers index by pts or by dts, and some only near the time
        // asked for: an earlier time costs packets read past, never a wrong
        // frame.
        const bool there = ReadUpTo(start, start.pts) ||
                           (start.dts != AV_NOPTS_VALUE && ReadUpTo(start, start.dts)) ||
                           ReadUpTo(start, std::nullopt);
        const std::int64_t trustedFrom = !key ? INT64_MAX : earlier > 0 ? nearest->pts : INT64_MIN;
        const Reached reached = there ? DecodeUpTo(pts, trustedFrom) : Reached::Nothing;
        if (reached == Reached::Whole) return true;
        if (!key) {
            // The errors then fault the frame, as on a read from the start.
            if (reached == Reached::AfterErrors) return true;
            break;
        }
    }
    RestartDecoding();
    avcodec_send_packet(decoder_.get(), nullptr);
    draining_ = true;
    pendingFault_ = "the frame is not where the file's packets put it";
    return false;
}

bool FileReader::ReadUpTo(const IndexedPacket& start, std::optional<std::int64_t> timestamp) {
    const int seek = timestamp ? av_seek_frame(format_.get(), video_, *timestamp, AVSEEK_FLAG_BACKWARD)
                               : avformat_seek_file(format_.get(), video_, INT64_MIN, INT64_MIN,
                                                    INT64_MIN, 0);
    io_->RethrowFailure();
    if (seek < 0) return false;
    for (;;) {
        const int result = av_read_frame(format_.get(), packet_.get());
        io_->RethrowFailure();
        if (result < 0) return false;
        if (packet_->stream_index == video_) {
            if (packet_->pts == start.pts && ((packet_->flags & AV_PKT_FLAG_KEY) != 0) == start.key)
                return true;
            if (packet_->dts != AV_NOPTS_VALUE && start.dts != AV_NOPTS_VALUE && packet_->dts >= start.dts) {
                av_packet_unref(packet_.get());
                return false;
            }
        }
        av_packet_unref(packet_.get());
    }
}

FileReader::Reached FileReader::DecodeUpTo(std::int64_t pts, std::int64_t trustedFrom) {
    keySent_ = (packet_->flags & AV_PKT_FLAG_KEY) != 0;
    decoderErrors_ = InputErrorsSoFar().decoderCount;
    const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (sent < 0) return Reached::Nothing;
    sought_ = pts;
    Reached reached = Reached::Nothing;
    while (DecodeNext()) {
        const std::int64_t shown = frame_->best_effort_timestamp;
        if (shown == pts) {
            reached = InputErrorsSoFar().decoderCount == decoderErrors_ ? Reached::Whole
                                                                       : Reached::AfterErrors;
            break;
        }
        av_frame_unref(frame_.get());
        if (shown == AV_NOPTS_VALUE || shown > pts) break;
        if (shown < trustedFrom) decoderErrors_ = InputErrorsSoFar().decoderCount;
    }
    sought_ = AV_NOPTS_VALUE;
    decoder_->skip_frame = AVDISCARD_DEFAULT;
    havePending_ = reached != Reached::Nothing;
    return reached;
}

}  // namespace media
}  // namespace harnox
