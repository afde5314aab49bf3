// Encodes host frames with an FFmpeg encoder into any container libavformat
// writes, copying the other streams of the input packet for packet, with
// their timestamps moved so the output starts where ffmpeg's would.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "cli/media/ffmpeg.h"
#include "cli/media/media_interface.h"
#include "cli/media/pixel_layout.h"

namespace harnox {
namespace media {

class FileReader;

class FileWriter : public MediaWriter {
public:
    FileWriter(const MediaOutputOptions& options, const StreamInfo& info, FileReader* source);
    ~FileWriter() override;

    // The whole frame is encoded in the output's turn.
    void Emit(const cli::WriteSlot& slot) override { WriteFrame(slot.frame); }
    void WriteFrame(const FrameOut& frame);
    void Finish() override;

private:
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
    void Close();
    OutputError Failure(const std::string& what, int code) const;

    std::string path_;
    StreamInfo info_;
    FileReader* source_;
    bool startsLate_;
    AVFormatContext* output_ = nullptr;
    const AVCodec* codec_ = nullptr;
    AVCodecContext* encoder_ = nullptr;
    AVStream* video_ = nullptr;
    const PixelLayout* layout_ = nullptr;
    AVFrame* frame_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVRational timeBase_{1, 25};  // of frames, as the reader tells them
    std::vector<int> outputIndex_;  // input stream -> output stream, -1: not copied
    std::int64_t offset_ = AV_NOPTS_VALUE;  // input time that becomes 0, AV_TIME_BASE units
    std::int64_t framesWritten_ = 0;
    std::int64_t lastPts_ = AV_NOPTS_VALUE;  // of the last frame sent, encoder time base
    std::int64_t lastEnd_ = AV_NOPTS_VALUE;  // end of the last frame, input time, AV_TIME_BASE
    // Durations of frames inside the encoder, by pts, for packets that come
    // out without one.
    std::array<std::pair<std::int64_t, std::int64_t>, 256> durations_{};
    bool fileOpen_ = false;
    bool finished_ = false;
};

}  // namespace media
}  // namespace harnox
