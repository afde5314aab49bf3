// The source clip that the filters pull from: frame n is whatever frame the
// reader placed for n, handed out by reference, never copied.
#pragma once

#include <map>
#include <mutex>

#include "host/interface.h"

namespace harnox {
namespace cli {

class StreamClip : public IClip {
public:
    explicit StreamClip(const VideoInfo& vi) : vi_(vi) {}

    // Frame n is available from now until Remove(n).
    void Place(int n, const PVideoFrame& frame);
    void Remove(int n);

    // Raises through env when frame n is not placed: the pipeline asks only
    // for frames it placed, so that is a fault of the caller.
    PVideoFrame GetFrame(int n, IScriptEnvironment* env) override;
    bool GetParity(int) override { return false; }
    void GetAudio(void*, std::int64_t, std::int64_t, IScriptEnvironment*) override {}
    void SetCacheHints(int, int) override {}
    const VideoInfo& GetVideoInfo() override { return vi_; }

private:
    VideoInfo vi_;
    std::mutex mutex_;
    std::map<int, PVideoFrame> frames_;
};

}  // namespace cli
}  // namespace harnox
