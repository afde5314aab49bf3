// Binary PPM (P6) and PAM (P7) images, maxval 255. A stream of concatenated
// images is a clip; every image must match the first one's size and kind.
// The frame server keeps RGB bottom-up with blue first, so rows are
// addressed in reverse and red and blue trade places on the way through.
#pragma once

#include "cli/frame_stream.h"

namespace harnox {
namespace cli {

class PnmReader : public FrameReader {
public:
    // Reads and checks the first image's header.
    PnmReader(ByteReader& input, const ReaderOptions& options);
    bool ReadFrame(const FrameIn& frame) override;

private:
    ByteReader& input_;
    ReaderOptions options_;
    std::uint64_t imageBytes_ = 0;
    std::int64_t frameIndex_ = 0;
    bool headerRead_ = true;  // the first image's header was read already
};

class PnmWriter : public FrameWriter {
public:
    PnmWriter(ByteWriter& output, const StreamInfo& info);
    void WriteFrame(const FrameOut& frame) override;

private:
    ByteWriter& output_;
    StreamInfo info_;
    std::string header_;
};

}  // namespace cli
}  // namespace harnox
