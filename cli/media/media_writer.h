// Encodes host frames with an FFmpeg encoder into any container libavformat
// writes, copying the other streams of the input packet for packet, with
// their timestamps moved so the output starts where ffmpeg's would.
#pragma once

#include <optional>

#include <array>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cli/media/ffmpeg.h"
#include "cli/media/ffmpeg_ptr.h"
#include "cli/media/input_streams.h"
#include "cli/media/media_interface.h"
#include "cli/media/packet_relay.h"
#include "cli/media/pixel_layout.h"
#include "cli/media/stream_conversion.h"
#include "core/conversions.h"
#include "core/plane_orientation.h"

namespace harnox {
namespace media {

class FileWriter : public MediaWriter {
public:
    FileWriter(const MediaOutputOptions& options, const StreamInfo& info);
    ~FileWriter() override;

    // A frame to be turned for the container is turned in staging; the
    // whole frame is encoded in the output's turn.
    std::size_t StagingBytes() const override;
    void Stage(cli::WriteSlot& slot) const override;
    void Emit(const cli::WriteSlot& slot) override { WriteFrame(slot.frame); }
    void WriteFrame(const FrameOut& frame);
    // The encoder holds frames back for its lookahead: only those whose
    // packet came out are finished.
    std::int64_t FramesFinished(std::int64_t /*emitted*/) const override { return packetsOut_; }
    void Finish() override;

private:
    // Turns the pictures for a container that cannot show the input's
    // display matrix, or warns that it is lost.
    void ChooseOrientation(bool autorotate);
    void SetUpEncoder(const MediaOutputOptions& options);
    void AddVideoStream();
    void AddCopiedStreams();
    void OpenFile();
    // Sends frame (null: the end) and writes the packets that come out.
    void Encode(AVFrame* frame);
    void Write(const FrameOut& frame);
    // Copies the relayed packets that start before limit (input time,
    // AV_TIME_BASE units; AV_NOPTS_VALUE: all).
    void CopyRelayed(std::int64_t limit);
    // Has the relay, once the time shift is known, call CopyOverflow when
    // it holds too much.
    void StartOverflow();
    // Writes the relay's oldest packets while it holds too much, out of time
    // order with the video (the muxer interleaves them); on the reader's
    // thread.
    void CopyOverflow();
    // Writes one relayed packet, or drops it when the output leaves it out.
    void CopyPacket(PacketPtr packet);
    // Hands a packet (null: the end) of input stream in to its conversion,
    // which writes what it encodes through WriteConverted.
    void Reencode(std::size_t in, const AVPacket* packet);
    void WriteConverted(AVPacket& packet);
    // At the end: the other streams up to where the video stops.
    void CopyRest();
    // Moves a copied packet (of input stream in, in its output time base)
    // whose time goes back to just after the last one of its stream.
    void KeepInOrder(AVPacket& packet, std::size_t in);
    OutputError Failure(const std::string& what, int code) const;

    std::string path_;  // in messages, and for the container
    std::string file_;  // written
    StreamInfo info_;
    // The input's streams and their packets, for a clip from a video file.
    std::shared_ptr<const InputStreams> source_;
    std::shared_ptr<PacketRelay> relay_;
    bool startsLate_;
    const Conversions& conversions_;
    PlaneOrientation orientation_;  // of the frames written, from the host's
    FormatPtr output_;
    const AVCodec* codec_ = nullptr;
    CodecContextPtr encoder_;
    AVStream* video_ = nullptr;
    std::optional<PixelLayout> layout_;
    FramePtr frame_;
    PacketPtr packet_;
    AVRational timeBase_{1, 25};  // of frames, as the reader tells them
    std::vector<int> outputIndex_;  // input stream -> output stream, -1: not copied
    bool copyOnly_;
    // Of each input stream, the conversion into a codec the container
    // holds; null for one copied as it is.
    std::vector<std::unique_ptr<StreamConversion>> reencoded_;
    std::size_t reencoding_ = 0;  // the input stream whose packets WriteConverted takes
    PacketSink writeConverted_;
    std::int64_t offset_ = AV_NOPTS_VALUE;  // input time that becomes 0, AV_TIME_BASE units
    std::int64_t framesWritten_ = 0;
    std::int64_t packetsOut_ = 0;  // of the video encoder, muxed
    std::int64_t lastPts_ = AV_NOPTS_VALUE;  // of the last frame sent, encoder time base
    std::int64_t lastEnd_ = AV_NOPTS_VALUE;  // end of the last frame, input time, AV_TIME_BASE
    // Durations of frames inside the encoder, by pts, for packets that come
    // out without one.
    std::array<std::pair<std::int64_t, std::int64_t>, 256> durations_{};
    std::vector<std::int64_t> lastDts_;  // of each output stream's last copied packet
    std::vector<bool> reordered_;  // output streams warned of times that go back
    // The muxer takes packets from the writing thread and, when the relay
    // overflows, from the reader's; this keeps them one at a time.
    std::mutex muxing_;
    std::exception_ptr overflowFailure_;  // what the reader's thread met writing
    bool trailerWritten_ = false;
    bool fileOpen_ = false;
    bool fileCreated_ = false;  // the file did not exist before this writer
    bool finished_ = false;
};

}  // namespace media
}  // namespace harnox
