// Frames of an input by number, in any order, for a tool that jumps about a
// clip: a frame comes from a small cache of the latest ones, else from the
// reader, which jumps there where it can, reads forward to it, or starts
// again from the input's beginning.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "cli/streams/frame_stream.h"
#include "host/runtime.h"

namespace harnox {
namespace cli {

// An input opened at its start: the reader, and what it reads from, which
// outlives it.
struct OpenedInput {
    std::shared_ptr<void> holder;
    std::unique_ptr<FrameReader> reader;
};

class FrameSource {
public:
    using Opener = std::function<OpenedInput()>;

    // Frames of vi in format, cached up to cacheBytes (at least one frame,
    // at most eight).
    FrameSource(host::ScriptEnvironment& env, const VideoInfo& vi, PixelFormat format,
                Opener open, std::uint64_t cacheBytes);
    ~FrameSource();

    struct Frame {
        PVideoFrame frame;
        FrameProperties properties;
    };
    // Frame n, whole; null past the input's end. The frame stays valid until
    // the next call. Throws what the reader throws.
    const Frame* Get(std::int64_t n);

    std::size_t CachedFrames() const { return cache_.size(); }

private:
    struct Cached {
        std::int64_t n;
        std::uint64_t lastUse;
        Frame frame;
    };
    Cached* Find(std::int64_t n);
    void Reach(std::int64_t n);
    void Open();
    bool Take(const PVideoFrame& frame);
    const Frame* Read(std::int64_t n);

    host::ScriptEnvironment& env_;
    VideoInfo vi_;
    PixelFormat format_;
    Opener open_;
    std::size_t capacity_;
    OpenedInput input_;
    std::unique_ptr<ByteBuffer> staging_;
    ReadSlot slot_;
    std::int64_t next_ = 0;   // the frame the reader's next Take gives
    std::int64_t end_ = -1;   // the frames there are, once the reader found the end
    std::uint64_t uses_ = 0;
    std::vector<Cached> cache_;
};

}  // namespace cli
}  // namespace harnox
