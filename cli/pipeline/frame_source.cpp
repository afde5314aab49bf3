#include "cli/pipeline/frame_source.h"

#include <algorithm>

#include "cli/pipeline/host_frames.h"

namespace harnox {
namespace cli {
namespace {

// Frames ahead of the reader's position closer than this are read forward:
// reading them costs less than decoding again from a key frame.
constexpr std::int64_t kReadForwardAtMost = 16;

// Scrubbing back and forth stays within a few frames; more would only hold
// memory.
constexpr std::uint64_t kMostCachedFrames = 8;

std::uint64_t FrameBytes(const VideoInfo& vi, PixelFormat format) {
    std::uint64_t bytes = 0;
    for (int p = 0; p < format.PlaneCount(); ++p) {
        bytes += format.RowBytes(format.PlaneWidth(p, static_cast<std::size_t>(vi.width))) *
                 format.PlaneHeight(p, static_cast<std::size_t>(vi.height));
    }
    return std::max<std::uint64_t>(bytes, 1);
}

}  // namespace

FrameSource::FrameSource(host::ScriptEnvironment& env, const VideoInfo& vi, PixelFormat format,
                         Opener open, std::uint64_t cacheBytes)
    : env_(env),
      vi_(vi),
      format_(format),
      open_(std::move(open)),
      capacity_(static_cast<std::size_t>(std::clamp<std::uint64_t>(
          cacheBytes / FrameBytes(vi, format), 1, kMostCachedFrames))) {}

FrameSource::~FrameSource() {
    // Frames go back to the environment's pool before the reader goes.
    cache_.clear();
}

FrameSource::Cached* FrameSource::Find(std::int64_t n) {
    for (Cached& cached : cache_)
        if (cached.n == n) return &cached;
    return nullptr;
}

const FrameSource::Frame* FrameSource::Get(std::int64_t n) {
    if (n < 0 || (end_ >= 0 && n >= end_)) return nullptr;
    if (Cached* cached = Find(n)) {
        cached->lastUse = ++uses_;
        return &cached->frame;
    }
    try {
        return Read(n);
    } catch (...) {
        // Where a failed read left the reader is unknown: start afresh.
        input_ = OpenedInput();
        throw;
    }
}

// Reads frame n into the cache, in place of the frame used longest ago
// once the cache is full.
const FrameSource::Frame* FrameSource::Read(std::int64_t n) {
    Reach(n);
    if (cache_.size() >= capacity_) {
        const auto oldest = std::min_element(cache_.begin(), cache_.end(), [](const Cached& a, const Cached& b) {
            return a.lastUse < b.lastUse;
        });
        cache_.erase(oldest);
    }
    Frame frame;
    frame.frame = env_.NewVideoFrame(vi_);
    if (next_ != n || !Take(frame.frame)) return nullptr;
    input_.reader->Complete(slot_);
    std::swap(frame.properties, slot_.properties);
    cache_.push_back({n, ++uses_, std::move(frame)});
    return &cache_.back().frame;
}

// Positions the reader so that its next Take gives frame n, or at the end
// when the input holds no frame n.
void FrameSource::Reach(std::int64_t n) {
    if (!input_.reader || n < next_ || n - next_ >= kReadForwardAtMost) {
        if (!input_.reader) Open();
        if (n != next_ && input_.reader->SeekToFrame(n)) {
            next_ = n;
            return;
        }
        if (n < next_) Open();
    }
    // The frames before n are taken, never completed: from a regular file
    // that reads no more than their headers.
    if (next_ == n) return;
    const PVideoFrame skipped = env_.NewVideoFrame(vi_);
    while (next_ < n && Take(skipped)) {
    }
}

void FrameSource::Open() {
    input_ = OpenedInput();
    input_ = open_();
    staging_ = std::make_unique<ByteBuffer>(input_.reader->StagingBytes());
    next_ = 0;
}

// Takes the reader's next frame into frame; false at the input's end.
bool FrameSource::Take(const PVideoFrame& frame) {
    slot_.frame = WritableMemory(frame, format_);
    slot_.staging = staging_->data();
    slot_.properties.Reset();
    if (!input_.reader->Take(slot_)) {
        end_ = next_;
        return false;
    }
    ++next_;
    return true;
}

}  // namespace cli
}  // namespace harnox
