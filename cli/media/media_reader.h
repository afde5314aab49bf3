// Reads the best video stream of anything libavformat opens, decodes it with
// the decoder's own threads, and hands frames over as host frames. Packets
// of the other streams go to the relay, when it was given one, for a writer
// to copy.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/media/ffmpeg.h"
#include "cli/media/ffmpeg_ptr.h"
#include "cli/media/frame_index.h"
#include "cli/media/input_io.h"
#include "cli/media/input_streams.h"
#include "cli/media/media_interface.h"
#include "cli/media/packet_relay.h"
#include "cli/media/pixel_layout.h"
#include "core/conversions.h"

namespace harnox {
namespace media {

class FileReader : public MediaReader {
public:
    explicit FileReader(const MediaInputOptions& options);
    ~FileReader() override;

    // The whole frame is decoded into the slot's frame in the input's turn.
    bool Take(cli::ReadSlot& slot) override;
    bool ReadFrame(const FrameIn& frame);
    Rational TimeBase() const override;
    std::int64_t EstimatedFrames() const override;
    PictureTraits Traits() const override { return traits_; }
    std::shared_ptr<const InputStreams> Streams() const override { return streams_; }
    std::uint64_t DecoderFrameBytes() const override { return decoderFrameBytes_; }
    // In frame_seek.cpp.
    bool SeekToFrame(std::int64_t frame) override;
    std::int64_t CountFrames() override;

private:
    void Open(const MediaInputOptions& options);
    enum class Step { Frame, NeedPacket, End };
    Step ReceiveFrame();
    // Decodes the next frame into frame_; false at the end or a fault.
    bool DecodeNext();
    bool ReadPacket();  // false at the input's end
    // Reads the packets left after the frames read, for the streams to be
    // copied, up to (not including) end in AV_TIME_BASE units; not after a
    // fault.
    void RelayRest(std::int64_t end);
    // Whether the packet's stream was in the header; warns once of each
    // stream that was not.
    bool KnownStream(const AVPacket& packet);
    void CheckInputErrors();
    void WarnOfWhatWasLeftOut();
    void CheckDecoderErrors();
    void CheckFrame();
    // Jumping to a frame, in frame_seek.cpp. The index, read on first need;
    // null when the file has none that numbers its frames exactly.
    const FrameIndex* Index();
    // Empties the decoder for packets from another place in the file.
    void RestartDecoding();
    // Seeks the demuxer by timestamp and reads up to start, which it leaves
    // in packet_; false when the seek passed it.
    bool ReadUpTo(const IndexedPacket& start, std::int64_t timestamp);
    // Decodes from the key packet that packet_ holds to the frame shown at
    // pts, which it leaves in frame_; false when no frame of that time came.
    bool DecodeUpTo(std::int64_t pts);

    std::int64_t skipFrames_;
    bool i420_;
    const Conversions& conversions_;
    std::shared_ptr<PacketRelay> relay_;
    std::unique_ptr<InputIo> io_;  // under format_, so it goes after it
    InputFormatPtr format_;
    CodecContextPtr decoder_;
    PacketPtr packet_;
    FramePtr frame_;
    int video_ = -1;
    std::optional<PixelLayout> layout_;
    PictureTraits traits_;
    std::shared_ptr<const InputStreams> streams_;
    std::vector<AVRational> timeBases_;  // of the streams in the header
    std::vector<bool> lateStreams_;  // streams found after the header, warned of
    bool havePending_ = false;  // frame_ holds the first frame, decoded at opening
    bool opening_ = false;      // decoding the first frame, before any writer exists
    std::uint64_t inputErrors_ = 0;  // errors the library had logged by the last check
    // Decoder errors logged by the last frame handed out; before the first,
    // by the time the first key frame went to the decoder.
    std::uint64_t decoderErrors_ = 0;
    bool keySent_ = false;
    std::int64_t frameIndex_ = 0;    // the next frame handed out
    std::int64_t nextPts_ = 0;       // where a frame without a time goes
    std::int64_t frameDuration_ = 0; // one frame at the nominal rate, in the stream's time base
    bool draining_ = false;          // the decoder was told the packets ended
    bool ended_ = false;
    // A fault found while frames before it were still inside the decoder:
    // those come out first, then the fault stops the clip.
    std::optional<std::string> pendingFault_;
    bool pictureSeen_ = false;
    std::string startupError_;  // the last error logged before the first picture
    bool faulted_ = false;
    std::uint64_t decoderFrameBytes_ = 0;
    int fd_;                      // the input, for the index's own pass
    std::int64_t firstPts_ = AV_NOPTS_VALUE;  // of the first picture decoded
    bool indexRead_ = false;
    std::optional<FrameIndex> index_;
    // Decoding the frames before one sought, which are not handed out: the
    // errors they bring are not the wanted frame's.
    bool skipping_ = false;
};

}  // namespace media
}  // namespace harnox
