/*
 * Holds placed frames in a map keyed by frame number under one mutex. Placing n again replaces its
 * frame, removing an absent n does nothing, and GetFrame raises through env for any n not held.
 */
#include "cli/stream_clip.h"

namespace harnox {
namespace cli {

void StreamClip::Place(int n, const PVideoFrame& frame) {
    std::lock_guard<std::mutex> lock(mutex_);
    frames_[n] = frame;
}

void StreamClip::Remove(int n) {
    PVideoFrame released;  // dropped outside the lock
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = frames_.find(n);
    if (found == frames_.end()) return;
    released = found->second;
    frames_.erase(found);
}

PVideoFrame StreamClip::GetFrame(int n, IScriptEnvironment* env) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = frames_.find(n);
        if (found != frames_.end()) return found->second;
    }
    env->ThrowError("harnox: frame %d of the input is not at hand", n);
    return PVideoFrame();
}

}  // namespace cli
}  // namespace harnox
