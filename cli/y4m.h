// YUV4MPEG2 streams: 4:2:0 as YV12 or I420, 4:2:2 as YUY2 (packed on the way
// in, unpacked on the way out). The header line goes back out unchanged, and
// so do the chroma samples of an odd-sized 4:2:0 frame that the clip has no
// room for.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/frame_stream.h"
#include "cli/mapped_file.h"
#include "core/conversions.h"

namespace harnox {
namespace cli {

class Y4mReader : public FrameReader {
public:
    // Reads and checks the header line; the stream must start with "YUV4MPEG2".
    Y4mReader(ByteReader& input, const ReaderOptions& options);
    bool ReadFrame(const FrameIn& frame) override;
    // 4:2:2 planes are read into staging and packed by ConvertFrame.
    std::size_t StagingBytes() const override;
    bool ReadFrameBytes(const FrameIn& frame, std::uint8_t* staging) override;
    void ConvertFrame(const FrameIn& frame, const std::uint8_t* staging) const override;
    // A regular file of even-sized 4:2:0 frames or of 4:2:2 frames is
    // mapped: 4:2:0 planes are read where they lie, 4:2:2 planes are packed
    // from there.
    bool Maps() const override { return mapped_ && mapped_->Valid(); }
    bool MapFrame(FrameOut& planes, FrameProperties* properties, MappedSpan& span) override;
    void CheckMapped(const MappedSpan& span) const override;
    void ReadAhead(std::uint64_t from, std::uint64_t to) const override {
        mapped_->Touch(from, to);
    }
    bool ConvertsMapped() const override { return info_.format == PixelFormat::YUY2; }
    void ConvertMapped(const FrameOut& planes, const FrameIn& frame) const override;

private:
    void CheckFrameLine(const std::string& line, bool complete) const;
    // The stream's end inside frame frameIndex, done of its bytes read.
    [[noreturn]] void ThrowShort(std::int64_t frame, std::uint64_t done) const;
    void ReadPlanes(const FrameIn& frame);
    void ReadOddChroma(const FrameIn& frame, std::uint64_t& done);
    void ReadFully(const MutableRows& rows, std::uint64_t& done);

    // The byte rearrangements for this CPU, chosen once for the stream.
    const Conversions& convert_ = BestConversions();
    ByteReader& input_;
    std::uint64_t frameBytes_ = 0;
    std::int64_t frameIndex_ = 0;
    std::string line_;  // the FRAME line, its storage kept from frame to frame
    // 4:2:2 planes before packing (a mapped input's too, for --start and
    // --frames, which read without the mapping), or an odd-sized 4:2:0
    // chroma plane before the clip takes its part.
    ByteBuffer planes_{0};
    std::unique_ptr<MappedFile> mapped_;
    std::uint64_t mapOffset_ = 0;  // the next frame's place in the mapping
    bool mapStarted_ = false;
};

class Y4mWriter : public FrameWriter {
public:
    Y4mWriter(ByteWriter& output, const StreamInfo& info);
    void WriteFrame(const FrameOut& frame) override;
    // YUY2 is unpacked into the stream's planes in staging.
    std::size_t StagingBytes() const override;
    void StageFrame(const FrameOut& frame, std::uint8_t* staging) const override;
    void WriteStaged(const FrameOut& frame, const std::uint8_t* staging) override;

private:
    void WriteOddChroma(const FrameOut& frame);

    // The byte rearrangements for this CPU, chosen once for the stream.
    const Conversions& convert_ = BestConversions();
    ByteWriter& output_;
    StreamInfo info_;
    std::unique_ptr<ByteBuffer> staging_;  // WriteFrame's own, made at its first call
};

}  // namespace cli
}  // namespace harnox
