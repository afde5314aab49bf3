// A source clip over frames held in memory, with the hooks that tests and
// fuzzers use to watch a filter's requests and to inject faults. It needs the
// plugin interface only.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "host/interface.h"

namespace harnox {
namespace test {

class MemoryClip : public IClip {
public:
    // frames[k] is frame k. vi is reported as given; num_frames is not
    // adjusted to the number of frames.
    MemoryClip(const VideoInfo& vi, std::vector<PVideoFrame> frames);
    ~MemoryClip() override;

    // Frame n, with n clamped into 0 .. frames - 1. Raises through
    // env->ThrowError when there are no frames or when n is the failing
    // frame set by FailAt.
    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;
    // True for odd n unless SetParity gave another rule.
    bool GetParity(int n) override;
    // Fills count samples from start with the pattern of AudioByte; nothing
    // when the clip has no audio.
    void GetAudio(void* buf, std::int64_t start, std::int64_t count,
                  IScriptEnvironment* env) override;
    // Only recorded (see CacheHintCalls).
    void SetCacheHints(int cachehints, int frame_range) override;
    const VideoInfo& GetVideoInfo() override { return vi_; }

    // Byte k of the audio stream, counted from the start of sample 0.
    static BYTE AudioByte(std::int64_t k) { return static_cast<BYTE>((k * 37 + 11) & 0xff); }

    // Makes GetFrame(frame) raise message; frame < 0 clears it.
    void FailAt(int frame, std::string message);
    void SetParity(std::function<bool(int)> parity);
    // Runs when the clip is destroyed.
    void OnDestroy(std::function<void()> callback);

    int GetFrameCalls() const { return getFrameCalls_.load(); }
    int LastFrameAsked() const { return lastFrameAsked_.load(); }
    int CacheHintCalls() const { return cacheHintCalls_.load(); }
    int GetAudioCalls() const { return getAudioCalls_.load(); }
    const std::vector<PVideoFrame>& Frames() const { return frames_; }

private:
    VideoInfo vi_;
    std::vector<PVideoFrame> frames_;
    std::atomic<int> getFrameCalls_{0};
    std::atomic<int> lastFrameAsked_{-1};
    std::atomic<int> cacheHintCalls_{0};
    std::atomic<int> getAudioCalls_{0};
    mutable std::mutex hooksMutex_;
    int failingFrame_ = -1;
    std::string failure_;
    std::function<bool(int)> parity_;
    std::function<void()> onDestroy_;
};

}  // namespace test
}  // namespace harnox
