/*
 * Serves frames from a vector and counts calls through atomics. One mutex guards the hooks
 * (failing frame, parity rule, destroy callback), so a filter may call from several threads while
 * a test changes them. GetFrame checks the failing frame against n before clamping, so a failing
 * frame past the clip's end still raises, even though a clamped frame exists.
 */
#include "memory_clip.h"

#include <algorithm>

namespace harnox {
namespace test {

MemoryClip::MemoryClip(const VideoInfo& vi, std::vector<PVideoFrame> frames)
    : vi_(vi), frames_(std::move(frames)) {}

MemoryClip::~MemoryClip() {
    // The callback is moved out under the lock and run after the lock is released, so a callback
    // that calls FailAt, SetParity or OnDestroy does not block on hooksMutex_.
    std::function<void()> callback;
    {
        std::lock_guard<std::mutex> lock(hooksMutex_);
        callback = std::move(onDestroy_);
    }
    if (callback) callback();
}

PVideoFrame MemoryClip::GetFrame(int n, IScriptEnvironment* env) {
    getFrameCalls_.fetch_add(1);
    lastFrameAsked_.store(n);
    {
        std::lock_guard<std::mutex> lock(hooksMutex_);
        if (failingFrame_ >= 0 && n == failingFrame_) {
            const std::string message = failure_;
            // The message goes through %s, so percent signs in it are printed as they are.
            env->ThrowError("%s", message.c_str());
        }
    }
    if (frames_.empty()) env->ThrowError("MemoryClip: the clip has no frames");
    const int last = static_cast<int>(frames_.size()) - 1;
    // Out-of-range requests clamp: with three frames, n = -4 gives frame 0 and n = 7 gives frame
    // 2.
    return frames_[static_cast<std::size_t>(std::clamp(n, 0, last))];
}

bool MemoryClip::GetParity(int n) {
    std::lock_guard<std::mutex> lock(hooksMutex_);
    // Without a rule, frame 3 gives true and frame 4 false.
    return parity_ ? parity_(n) : (n % 2 != 0);
}

void MemoryClip::GetAudio(void* buf, std::int64_t start, std::int64_t count, IScriptEnvironment*) {
    getAudioCalls_.fetch_add(1);
    const std::int64_t bytesPerSample = vi_.BytesPerAudioSample();
    // Nothing is written when the clip has no audio or count is not positive, so buf is left as it
    // was.
    if (!vi_.HasAudio() || bytesPerSample <= 0 || count <= 0) return;
    BYTE* out = static_cast<BYTE*>(buf);
    // Offsets are in bytes from sample 0. Reading from start 10 with 4-byte samples begins at
    // AudioByte(40), the same bytes a read from 0 yields at that point.
    const std::int64_t first = start * bytesPerSample;
    const std::int64_t bytes = count * bytesPerSample;
    for (std::int64_t k = 0; k < bytes; ++k) out[k] = AudioByte(first + k);
}

void MemoryClip::SetCacheHints(int, int) { cacheHintCalls_.fetch_add(1); }

void MemoryClip::FailAt(int frame, std::string message) {
    std::lock_guard<std::mutex> lock(hooksMutex_);
    failingFrame_ = frame;
    failure_ = std::move(message);
}

void MemoryClip::SetParity(std::function<bool(int)> parity) {
    std::lock_guard<std::mutex> lock(hooksMutex_);
    parity_ = std::move(parity);
}

void MemoryClip::OnDestroy(std::function<void()> callback) {
    std::lock_guard<std::mutex> lock(hooksMutex_);
    onDestroy_ = std::move(callback);
}

}  // namespace test
}  // namespace harnox
