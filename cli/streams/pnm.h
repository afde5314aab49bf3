// Binary PPM (P6) and PAM (P7) images, maxval 255. A stream of concatenated
// images is a clip; every image must match the first one's size and kind.
// The frame server keeps RGB bottom-up with blue first, so rows are
// addressed in reverse and red and blue trade places on the way through.
#pragma once

#include <string>

#include "cli/streams/frame_stream.h"
#include "cli/streams/raw_frame_reader.h"
#include "core/conversions.h"

namespace harnox {
namespace cli {

class PnmReader : public RawFrameReader {
public:
    // Reads and checks the first image's header.
    PnmReader(ByteReader& input, const ReaderOptions& options);

private:
    // The rows go straight into the frame, bottom-up, and red and blue
    // trade places there.
    bool TakeHeader(FrameProperties& properties) override;
    int SampleRows(const ReadSlot& slot, MutableRows (&runs)[kMaxRuns]) const override;
    void Convert(ReadSlot& slot) const override;

    // The byte rearrangements for this CPU, chosen once for the stream.
    const Conversions& convert_ = BestConversions();
    bool headerRead_ = true;  // the first image's header was read already
};

class PnmWriter : public FrameWriter {
public:
    PnmWriter(ByteWriter& output, const StreamInfo& info);
    // The picture top-down in the stream's byte order: in staging, or in
    // the frame itself where it is writable.
    std::size_t StagingBytes() const override;
    void Stage(WriteSlot& slot) const override;
    void Emit(const WriteSlot& slot) override;

private:
    // The byte rearrangements for this CPU, chosen once for the stream.
    const Conversions& convert_ = BestConversions();
    ByteWriter& output_;
    StreamInfo info_;
    std::string header_;
};

}  // namespace cli
}  // namespace harnox
