// YUV4MPEG2 streams: 4:2:0 as YV12 or I420, 4:2:2 as YUY2 (packed on the way
// in, unpacked on the way out). The header line goes back out unchanged, and
// so do the chroma samples of an odd-sized 4:2:0 frame that the clip has no
// room for.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/streams/frame_stream.h"
#include "cli/streams/mapped_frame_reader.h"
#include "core/conversions.h"

namespace harnox {
namespace cli {

class Y4mReader : public MappedFrameReader {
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
    bool MapFrame(FrameOut& planes, FrameProperties* properties, MappedSpan& span) override;
    bool ConvertsMapped() const override { return info_.format == PixelFormat::YUY2; }
    void ConvertMapped(const FrameOut& planes, const FrameIn& frame) const override;

private:
    void CheckFrameLine(const std::string& line, bool complete) const;
    void ReadPlanes(const FrameIn& frame);
    void ReadOddChroma(const FrameIn& frame, std::uint64_t& done);
    void ReadFully(const MutableRows& rows, std::uint64_t& done);

    // The byte rearrangements for this CPU, chosen once for the stream.
    const Conversions& convert_ = BestConversions();
    ByteReader& input_;
    std::string line_;  // the FRAME line, its storage kept from frame to frame
    // 4:2:2 planes before packing (a mapped input's too, for --start and
    // --frames, which read without the mapping), or an odd-sized 4:2:0
    // chroma plane before the clip takes its part.
    ByteBuffer planes_{0};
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
