#include "cli/streams/raw_frame_reader.h"

#include <sys/stat.h>

#include <string>

namespace harnox {
namespace cli {

bool RawFrameReader::Take(ReadSlot& slot) {
    slot.index = frameIndex_;
    slot.samplesToRead = false;
    if (!TakeHeader(slot.properties)) {
        CheckLastFrameWhole();
        // Nothing where the file held bytes when reading began: it was cut
        // under the reader, and this frame is lost with it.
        if (input_.RegularFile() && input_.FileOffset() < input_.OpenedSize())
            ThrowShort(frameIndex_, 0);
        return false;
    }
    if (input_.RegularFile()) {
        slot.samples = input_.FileOffset();
        slot.samplesToRead = true;
        lastSamples_ = slot.samples;
        input_.Skip(frameBytes_);
    } else {
        ReadRuns(slot, frameIndex_,
                 [this](const MutableRows& rows, std::uint64_t) { return input_.ReadRows(rows); });
    }
    ++frameIndex_;
    return true;
}

void RawFrameReader::Complete(ReadSlot& slot) const {
    if (slot.samplesToRead) {
        ReadRuns(slot, slot.index, [&](const MutableRows& rows, std::uint64_t before) {
            return ReadRowsAt(input_.Fd(), rows, slot.samples + before);
        });
    }
    Convert(slot);
}

template <typename Read>
void RawFrameReader::ReadRuns(const ReadSlot& slot, std::int64_t frame, const Read& read) const {
    MutableRows runs[kMaxRuns];
    const int count = SampleRows(slot, runs);
    std::uint64_t done = 0;
    for (int i = 0; i < count; ++i) {
        const std::size_t got = read(runs[i], done);
        done += got;
        if (got < runs[i].Bytes()) ThrowShort(frame, done);
    }
}

void RawFrameReader::CheckLastFrameWhole() const {
    struct stat status;
    if (frameIndex_ == 0 || !input_.RegularFile() || ::fstat(input_.Fd(), &status) != 0) return;
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size >= lastSamples_ + frameBytes_) return;
    // Cut below the last frame's samples: whether they were read before is
    // not known here (if not, reading them names that frame), but the frame
    // being taken is lost for certain.
    if (size < lastSamples_) ThrowShort(frameIndex_, 0);
    ThrowShort(frameIndex_ - 1, size - lastSamples_);
}

void RawFrameReader::ThrowShort(std::int64_t frame, std::uint64_t done) const {
    throw StreamFault(frame, FrameLabel(frame) + ": the stream ends after " + std::to_string(done) +
                                 " of its " + std::to_string(frameBytes_) + " bytes");
}

}  // namespace cli
}  // namespace harnox
