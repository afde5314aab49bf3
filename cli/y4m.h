// YUV4MPEG2 streams: 4:2:0 as YV12 or I420, 4:2:2 as YUY2 (packed on the way
// in, unpacked on the way out). The header line goes back out unchanged, and
// so do the chroma samples of an odd-sized 4:2:0 frame that the clip has no
// room for.
#pragma once

#include <memory>
#include <vector>

#include "cli/frame_stream.h"

namespace harnox {
namespace cli {

class Y4mReader : public FrameReader {
public:
    // Reads and checks the header line; the stream must start with "YUV4MPEG2".
    Y4mReader(ByteReader& input, const ReaderOptions& options);
    bool ReadFrame(const FrameIn& frame) override;

private:
    void ReadPlanes(const FrameIn& frame);
    void ReadOddChroma(const FrameIn& frame, std::uint64_t& done);
    void ReadPacked(const FrameIn& frame);
    void ReadFully(const MutableRows& rows, std::uint64_t& done, std::uint64_t total);

    ByteReader& input_;
    std::uint64_t frameBytes_ = 0;
    std::int64_t frameIndex_ = 0;
    // 4:2:2 planes before packing, or an odd-sized 4:2:0 chroma plane
    // before the clip takes its part.
    std::vector<std::uint8_t> planes_;
};

class Y4mWriter : public FrameWriter {
public:
    Y4mWriter(ByteWriter& output, const StreamInfo& info);
    void WriteFrame(const FrameOut& frame) override;

private:
    void WriteOddChroma(const FrameOut& frame);
    void WritePacked(const FrameOut& frame);

    ByteWriter& output_;
    StreamInfo info_;
};

}  // namespace cli
}  // namespace harnox
