/*
 * Checks that a regular file's mapping still holds each frame's samples, when the frame is handed
 * out and again after it was read, and reports a cut frame as a StreamFault with how many of its
 * bytes remain.
 */
#include "cli/streams/mapped_frame_reader.h"

#include <string>

#include "cli/streams/stream_info.h"

namespace harnox {
namespace cli {

void MappedFrameReader::CheckMapped(const MappedSpan& span) const {
    const std::uint64_t present = mapped_->Present();
    // Checked again after reading, as Present drops once a touch found pages gone.
    if (present >= span.samples + frameBytes_) return;
    // With samples at 1000, 600 frame bytes and 1300 present, the fault says 300 of 600; done is 0
    // when the file ends before samples.
    ThrowShort(span.frame, present > span.samples ? present - span.samples : 0);
}

std::uint64_t MappedFrameReader::NextInMapping(const ByteReader& input) {
    if (!mapStarted_) {
        mapOffset_ = input.FileOffset();
        mapStarted_ = true;
    }
    return mapOffset_;
}

void MappedFrameReader::TakeMapped(std::uint64_t samples, MappedSpan& span) {
    const std::uint64_t present = mapped_->Present();
    if (present < samples + frameBytes_)
        ThrowShort(frameIndex_, present > samples ? present - samples : 0);
    span = {frameIndex_, samples, samples + frameBytes_};
    // Reached only when the whole frame is present, so a failed take leaves the offset and frame
    // index as they were.
    mapOffset_ = samples + frameBytes_;
    ++frameIndex_;
}

void MappedFrameReader::ThrowShort(std::int64_t frame, std::uint64_t done) const {
    throw StreamFault(frame, FrameLabel(frame) + ": the stream ends after " + std::to_string(done) +
                                 " of its " + std::to_string(frameBytes_) + " bytes");
}

}  // namespace cli
}  // namespace harnox
