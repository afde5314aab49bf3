// Reads the best video stream of anything libavformat opens, decodes it with
// the decoder's own threads, and hands frames over as host frames. Packets
// of the other streams go to a relay for the writer to copy.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/media/ffmpeg.h"
#include "cli/media/input_io.h"
#include "cli/media/media_interface.h"
#include "cli/media/packet_relay.h"
#include "cli/media/pixel_layout.h"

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

    // For the writer.
    const AVFormatContext& Format() const { return *format_; }
    int VideoIndex() const { return video_; }
    AVPixelFormat SourceFormat() const { return layout_->av; }
    bool HasAlpha() const { return layout_->alpha; }
    PacketRelay& Relay() { return relay_; }
    // Packets of the streams marked true go to the relay from now on; the
    // rest are dropped as they are read.
    // Called before the first frame is read; until then every packet is kept.
    void RelayStreams(std::vector<bool> wanted);
    const std::vector<AVRational>& TimeBases() const { return timeBases_; }
    // The container's start, which the output subtracts (AV_TIME_BASE units).
    std::int64_t StartTime() const;
    // Whether every packet of the input went to the relay.
    bool ReadToEnd() const { return ended_; }
    // Reads the packets left after the frames read, for the streams to be
    // copied, up to (not including) end in AV_TIME_BASE units; not after a
    // fault.
    void RelayRest(std::int64_t end);

private:
    void Open(const MediaInputOptions& options);
    void Close();
    enum class Step { Frame, NeedPacket, End };
    Step ReceiveFrame();
    // Decodes the next frame into frame_; false at the end or a fault.
    bool DecodeNext();
    bool ReadPacket();  // false at the input's end
    void CheckInputErrors();
    void CheckDecoderErrors();
    void CheckFrame();
    void Fail(const std::string& message);

    std::int64_t skipFrames_;
    bool i420_;
    std::unique_ptr<InputIo> io_;
    AVFormatContext* format_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    int video_ = -1;
    const PixelLayout* layout_ = nullptr;
    PacketRelay relay_;
    std::vector<AVRational> timeBases_;
    std::vector<bool> relayed_;
    bool relayDecided_ = false;
    bool havePending_ = false;  // frame_ holds the first frame, decoded at opening
    std::uint64_t inputErrors_ = 0;  // errors the library had logged by the last check
    std::uint64_t decoderErrors_ = 0;  // decoder errors logged by the last frame handed out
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
};

// The Y4M header line of a 4:2:0 or 4:2:2 video, as ffmpeg writes it.
std::string Y4mHeaderFor(const AVCodecParameters& video, int width, int height, bool yuv422,
                         AVRational frameRate, bool fullRange);

}  // namespace media
}  // namespace harnox
