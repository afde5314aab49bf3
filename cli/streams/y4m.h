// YUV4MPEG2 streams: 4:2:0 as YV12 or I420, 4:2:2 as YUY2 (packed on the way
// in, unpacked on the way out). The header line goes back out unchanged, and
// so do the chroma samples of an odd-sized 4:2:0 frame that the clip has no
// room for.
#pragma once

#include <string>

#include "cli/streams/frame_stream.h"
#include "cli/streams/raw_frame_reader.h"
#include "core/conversions.h"

namespace harnox {
namespace cli {

class Y4mReader : public RawFrameReader {
public:
    // Reads and checks the header line; the stream must start with "YUV4MPEG2".
    Y4mReader(ByteReader& input, const ReaderOptions& options);
    // 4:2:2 planes are read into staging and packed from there, and so are
    // the chroma planes of an odd-sized 4:2:0 frame before the clip takes
    // its part; other 4:2:0 planes go straight into the frame.
    std::size_t StagingBytes() const override;

private:
    bool TakeHeader(FrameProperties& properties) override;
    int SampleRows(const ReadSlot& slot, MutableRows (&runs)[kMaxRuns]) const override;
    void Convert(ReadSlot& slot) const override;
    void CheckFrameLine(const std::string& line, bool complete) const;
    void TakeOddChroma(ReadSlot& slot) const;

    // The byte rearrangements for this CPU, chosen once for the stream.
    const Conversions& convert_ = BestConversions();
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
    void WriteOddChroma(const FrameOut& frame);

    // The byte rearrangements for this CPU, chosen once for the stream.
    const Conversions& convert_ = BestConversions();
    ByteWriter& output_;
    StreamInfo info_;
};

}  // namespace cli
}  // namespace harnox
