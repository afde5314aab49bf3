// Jumping to a frame of a video file: the demuxer seeks to the key frame
// before it, the decoder starts afresh there, and the frames shown before
// the one sought are decoded and dropped.
#include <cstdint>

#include "cli/media/library_log.h"
#include "cli/media/media_reader.h"

namespace harnox {
namespace media {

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
    const std::optional<IndexedPacket> key = index->KeyFor(frame);
    const IndexedPacket& start = key ? *key : index->First();
    // Demuxers index by pts or by dts, and some only near the time asked
    // for: an earlier time costs packets read past, never a wrong frame. The
    // stream's start is the last resort.
    const bool found = ReadUpTo(start, start.pts) || ReadUpTo(start, start.dts) ||
                       ReadUpTo(start, INT64_MIN);
    if (found && DecodeUpTo(index->Frame(frame).pts)) return true;
    RestartDecoding();
    avcodec_send_packet(decoder_.get(), nullptr);
    draining_ = true;
    pendingFault_ = "the frame is not where the file's packets put it";
    return false;
}

bool FileReader::ReadUpTo(const IndexedPacket& start, std::int64_t timestamp) {
    const int seek = timestamp == INT64_MIN
                         ? avformat_seek_file(format_.get(), video_, INT64_MIN, INT64_MIN, start.dts, 0)
                         : av_seek_frame(format_.get(), video_, timestamp, AVSEEK_FLAG_BACKWARD);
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

bool FileReader::DecodeUpTo(std::int64_t pts) {
    const int sent = avcodec_send_packet(decoder_.get(), packet_.get());
    av_packet_unref(packet_.get());
    if (sent < 0) return false;
    keySent_ = true;
    skipping_ = true;
    bool found = false;
    for (;;) {
        if (!DecodeNext()) break;
        const std::int64_t shown = frame_->best_effort_timestamp;
        if (shown == pts) {
            found = true;
            break;
        }
        av_frame_unref(frame_.get());
        if (shown == AV_NOPTS_VALUE || shown > pts) break;
        // What the decoder logged by now belongs to the frames dropped.
        decoderErrors_ = InputErrorsSoFar().decoderCount;
    }
    skipping_ = false;
    havePending_ = found;
    return found;
}

}  // namespace media
}  // namespace harnox
