// YUV4MPEG2 streams of every colour space in y4m_colour_space.h, as planes
// (8-bit 4:2:0 as YV12 or I420), samples of more than 8 bits as 16-bit
// little-endian ones, as the host keeps them. The header line goes back out
// unchanged, and so do the chroma samples of an odd-sized subsampled frame
// that the clip has no room for. The writer takes YUY2 as well, from video
// files, and unpacks it.
#pragma once

#include <string>

#include "cli/streams/frame_stream.h"
#include "cli/streams/raw_frame_reader.h"
#include "core/conversions.h"

namespace harnox {
namespace cli {

// A plane's size in a Y4M stream and in the clip (y4m.cpp).
struct PlaneSizes;

class Y4mReader : public RawFrameReader {
public:
    // Reads and checks the header line; the stream must start with "YUV4MPEG2".
    Y4mReader(ByteReader& input, const ReaderOptions& options);
    // The chroma planes of an odd-sized subsampled frame are read into
    // staging before the clip takes its part; other planes go straight into
    // the frame.
    std::size_t StagingBytes() const override;

private:
    bool TakeHeader(FrameProperties& properties) override;
    int SampleRows(const ReadSlot& slot, MutableRows (&runs)[kMaxRuns]) const override;
    void Convert(ReadSlot& slot) const override;
    void CheckFrameLine(const std::string& line, bool complete) const;
    void TakeEdges(ReadSlot& slot) const;

    std::string line_;  // the FRAME line, its storage kept from frame to frame
};

class Y4mWriter : public FrameWriter {
public:
    Y4mWriter(ByteWriter& output, const StreamInfo& info);
    // YUY2 is unpacked into the stream's planes in staging.
    std::size_t StagingBytes() const override;
    void Stage(WriteSlot& slot) const override;
    void Emit(const WriteSlot& slot) override;

private:
    std::size_t EdgeBytes() const;
    const std::uint8_t* WriteWithEdge(const PlaneMemory<const std::uint8_t>& plane,
                                      const PlaneSizes& sizes, PlaneRole role,
                                      const std::uint8_t* kept);

    // The byte rearrangements for this CPU, chosen once for the stream.
    const Conversions& convert_ = BestConversions();
    ByteWriter& output_;
    StreamInfo info_;
};

}  // namespace cli
}  // namespace harnox
