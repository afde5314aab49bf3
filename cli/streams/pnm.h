// Binary PGM (P5), PPM (P6) and PAM (P7: GRAYSCALE, GRAYSCALE_ALPHA, RGB,
// RGB_ALPHA) images of any maxval up to 65535. The depth is the bits maxval
// needs (8 at least); samples keep their values and maxval goes back out as
// it came. A stream of concatenated images is a clip; every image must match
// the first one's size, kind and maxval. 8-bit RGB goes to the host packed,
// bottom-up with blue first, so rows are addressed in reverse and red and
// blue trade places on the way through; deeper RGB goes as planes, grey as
// luma only, grey with alpha as YUVA 4:4:4 with neutral chroma.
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
    // Grey and 8-bit RGB go straight into the frame; the rest is read into
    // staging and spread over the planes from there.
    std::size_t StagingBytes() const override;

private:
    bool TakeHeader(FrameProperties& properties) override;
    int SampleRows(const ReadSlot& slot, MutableRows (&runs)[kMaxRuns]) const override;
    void Convert(ReadSlot& slot) const override;
    MutableRows StreamRows(const ReadSlot& slot) const;
    void FillFiller(const FrameIn& frame) const;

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
