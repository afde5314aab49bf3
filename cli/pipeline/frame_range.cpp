#include "cli/pipeline/frame_range.h"

#include <algorithm>

namespace harnox {
namespace cli {

FrameRange::FrameRange(std::unique_ptr<FrameReader> reader, std::int64_t start, std::int64_t count)
    : reader_(std::move(reader)), toSkip_(start), left_(count) {
    info_ = reader_->Info();
}

bool FrameRange::Take(ReadSlot& slot) {
    // Skipped frames pass through the kept frame's slot, which the kept
    // frame then fills afresh.
    for (; toSkip_ > 0; --toSkip_) {
        if (!reader_->Take(slot)) return false;
    }
    if (left_ == 0) return false;
    slot.properties.Reset();
    if (!reader_->Take(slot)) return false;
    if (left_ > 0) --left_;
    return true;
}

std::int64_t FramesInRange(std::int64_t total, std::int64_t start, std::int64_t count) {
    if (total < 0) return count;
    const std::int64_t after = std::max<std::int64_t>(0, total - start);
    return count < 0 ? after : std::min(after, count);
}

}  // namespace cli
}  // namespace harnox
