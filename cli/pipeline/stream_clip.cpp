/*
 * Holds the placed frames in reusable slots under one mutex. Place reuses the slot already holding
 * n, else a free slot, else appends one, so placing n again replaces its frame.
 */
#include "cli/pipeline/stream_clip.h"

namespace harnox {
namespace cli {

StreamClip::Slot* StreamClip::Find(int n) {
    for (Slot& slot : slots_)
        if (slot.n == n) return &slot;
    return nullptr;
}

void StreamClip::Place(int n, const PVideoFrame& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    Slot* slot = Find(n);
    if (!slot) slot = Find(-1);
    if (!slot) {
        slots_.emplace_back();
        slot = &slots_.back();
    }
    slot->n = n;
    slot->frame = frame;
}

void StreamClip::Remove(int n) {
    PVideoFrame released;  // dropped outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    Slot* slot = Find(n);
    // The n < 0 check keeps Remove(-1) from clearing a free slot that Find(-1) returned.
    if (!slot || n < 0) return;
    released = slot->frame;
    slot->frame = nullptr;
    slot->n = -1;
}

PVideoFrame StreamClip::GetFrame(int n, IScriptEnvironment* env) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (Slot* slot = n >= 0 ? Find(n) : nullptr) return slot->frame;
    }
    env->ThrowError("harnox: frame %d of the input is not at hand", n);
    return PVideoFrame();
}

}  // namespace cli
}  // namespace harnox
