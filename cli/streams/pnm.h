// Binary PPM (P6) and PAM (P7) images, maxval 255. A stream of concatenated
// images is a clip; every image must match the first one's size and kind.
// The frame server keeps RGB bottom-up with blue first, so rows are
// addressed in reverse and red and blue trade places on the way through.
#pragma once

#include <memory>
#include <string>

#include "cli/streams/frame_stream.h"
#include "cli/streams/mapped_frame_reader.h"
#include "core/conversions.h"

namespace harnox {
namespace cli {

class PnmReader : public MappedFrameReader {
public:
    // Reads and checks the first image's header.
    PnmReader(ByteReader& input, const ReaderOptions& options);
    bool ReadFrame(const FrameIn& frame) override;
    // The rows go straight into the frame; ConvertFrame swaps red and blue.
    bool ReadFrameBytes(const FrameIn& frame, std::uint8_t* staging) override;
    void ConvertFrame(const FrameIn& frame, const std::uint8_t* staging) const override;
    // A regular file is mapped: the headers are read where they lie, and
    // the rows go from there into the frame with red and blue swapped.
    bool MapFrame(FrameOut& planes, FrameProperties* properties, MappedSpan& span) override;
    bool ConvertsMapped() const override { return true; }
    void ConvertMapped(const FrameOut& planes, const FrameIn& frame) const override;

private:
    // The byte rearrangements for this CPU, chosen once for the stream.
    const Conversions& convert_ = BestConversions();
    ByteReader& input_;
    ReaderOptions options_;
    bool headerRead_ = true;  // the first image's header was read already
};

class PnmWriter : public FrameWriter {
public:
    PnmWriter(ByteWriter& output, const StreamInfo& info);
    void WriteFrame(const FrameOut& frame) override;
    // The picture top-down in the stream's byte order, in staging.
    std::size_t StagingBytes() const override;
    void StageFrame(const FrameOut& frame, std::uint8_t* staging) const override;
    bool StageInFrame(const FrameIn& frame) const override;
    void WriteStaged(const FrameOut& frame, const std::uint8_t* staging) override;

private:
    // The byte rearrangements for this CPU, chosen once for the stream.
    const Conversions& convert_ = BestConversions();
    ByteWriter& output_;
    StreamInfo info_;
    std::string header_;
    std::unique_ptr<ByteBuffer> staging_;  // WriteFrame's own, made at its first call
};

}  // namespace cli
}  // namespace harnox
