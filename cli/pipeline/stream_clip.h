// The source clip that the filters pull from: frame n is whatever frame the
// reader placed for n, handed out by reference, never copied.
#pragma once

#include <mutex>
#include <vector>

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
    // A frame placed for n; n < 0 marks a free slot. The slots grow only
    // while more frames than ever before are placed at once, so placing
    // frame after frame allocates nothing.
    struct Slot {
        int n = -1;
        PVideoFrame frame;
    };
    Slot* Find(int n);

    VideoInfo vi_;
    std::mutex mutex_;
    std::vector<Slot> slots_;
};

}  // namespace cli
}  // namespace harnox
