// --start and --frames for any reader: the first frames are taken and never
// completed (exact, whatever the container's index says; from a regular
// file, only their headers are read), and reading stops after the count.
#pragma once

#include <cstdint>
#include <memory>

#include "cli/streams/frame_stream.h"

namespace harnox {
namespace cli {

class FrameRange : public FrameReader {
public:
    // count < 0: to the end.
    FrameRange(std::unique_ptr<FrameReader> reader, std::int64_t start, std::int64_t count);
    std::size_t StagingBytes() const override { return reader_->StagingBytes(); }
    bool Take(ReadSlot& slot) override;
    void Complete(ReadSlot& slot) const override { reader_->Complete(slot); }

private:
    std::unique_ptr<FrameReader> reader_;
    std::int64_t toSkip_;
    std::int64_t left_;
};

// Frames of a range of a stream of total frames (-1: unknown).
std::int64_t FramesInRange(std::int64_t total, std::int64_t start, std::int64_t count);

}  // namespace cli
}  // namespace harnox
