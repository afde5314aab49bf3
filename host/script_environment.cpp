#include "host/script_environment.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

#include "host/errors.h"
#include "host/refcounts.h"

namespace harnox {
namespace host {
namespace {

constexpr std::size_t kBaseAlignment = 64;
// Frames of at least half a huge page get whole huge pages: a 4 KiB page
// costs a fault on its first touch (about 10 ms for a 1080p frame on a
// virtual machine, against 0.2 ms for two huge pages) and a TLB entry for
// every two rows afterwards.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

struct AlignedFree {
    std::align_val_t alignment;
    void operator()(BYTE* p) const { ::operator delete(p, alignment); }
};

std::int64_t AlignUp(std::int64_t bytes, std::int64_t align) {
    return (bytes + align - 1) / align * align;
}

bool IsVersion2Format(const VideoInfo& vi) {
    switch (vi.pixel_type) {
        case CS_BGR24:
        case CS_BGR32:
        case CS_YUY2:
        case CS_YV12:
        case CS_I420: return true;
        default: return false;
    }
}

// The version-2 types, and the later interface's planar and 16-bit packed
// types of 8 to 16 bits.
bool IsSupportedFormat(const VideoInfo& vi) {
    if (IsVersion2Format(vi) || vi.pixel_type == CS_BGR48 || vi.pixel_type == CS_BGR64)
        return true;
    const int bits = vi.BitsPerComponent();
    return vi.IsPlanar() && bits >= 8 && bits <= 16 && vi.BitsPerPixel() != 0;
}

// Where each plane of a new frame lies in its buffer: the main plane, then
// the chroma planes (B and R of planar RGB) in the type's order, then alpha.
struct Layout {
    std::int64_t size = 0;
    std::int64_t pitch = 0, rowSize = 0;
    std::int64_t offsetU = 0, offsetV = 0, pitchUV = 0, rowSizeUV = 0, heightUV = 0;
    std::int64_t offsetA = 0;
};

Layout LayoutFor(const VideoInfo& vi, std::int64_t align) {
    Layout l;
    l.rowSize = static_cast<std::int64_t>(vi.width) *
                (vi.IsPlanar() ? vi.ComponentSize() : vi.BitsPerPixel() / 8);
    l.pitch = AlignUp(l.rowSize, align);
    const std::int64_t mainSize = l.pitch * vi.height;
    l.size = mainSize;
    if (vi.IsPlanar() && !vi.IsY()) {
        const int chroma = vi.IsPlanarRGB() || vi.IsPlanarRGBA() ? PLANAR_B : PLANAR_U;
        l.rowSizeUV = static_cast<std::int64_t>(vi.width >> vi.GetPlaneWidthSubsampling(chroma)) *
                      vi.ComponentSize();
        l.heightUV = vi.height >> vi.GetPlaneHeightSubsampling(chroma);
        l.pitchUV = AlignUp(l.rowSizeUV, align);
        const std::int64_t planeSize = l.pitchUV * l.heightUV;
        const bool uFirst = (vi.pixel_type & VideoInfo::CS_UPlaneFirst) != 0;
        l.offsetU = mainSize + (uFirst ? 0 : planeSize);
        l.offsetV = mainSize + (uFirst ? planeSize : 0);
        l.size = mainSize + 2 * planeSize;
    }
    if (vi.IsYUVA() || vi.IsPlanarRGBA()) {
        l.offsetA = l.size;
        l.size += mainSize;
    }
    return l;
}

}  // namespace

struct ScriptEnvironment::PoolEntry {
    std::size_t size;
    std::size_t alignment;
    std::unique_ptr<BYTE, AlignedFree> memory;
    std::unique_ptr<VideoFrameBuffer> buffer;
    // Made anew in place for each use: handing out a frame allocates nothing
    // once the pool holds a buffer of its size.
    std::optional<VideoFrame> frame;

    bool Free() const { return Refcounts::Of(*frame) == 0 && buffer->GetRefcount() == 0; }
};

// A frame over foreign memory. The anchor, a second frame on the same
// buffer that nobody ever holds, keeps the buffer counted twice while the
// handed-out frame is held once, so that frame never tests writable and
// GetWritePtr gives null for its main plane.
struct ScriptEnvironment::WrappedEntry {
    std::optional<VideoFrameBuffer> buffer;
    std::optional<VideoFrame> anchor;
    std::optional<VideoFrame> frame;

    bool Free() const { return !frame || Refcounts::Of(*frame) == 0; }
};

ScriptEnvironment::ScriptEnvironment() = default;
ScriptEnvironment::~ScriptEnvironment() = default;

void ScriptEnvironment::ThrowError(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    va_list again;
    va_copy(again, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    std::string message;
    if (length > 0) {
        message.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(&message[0], message.size(), fmt, again);
        message.resize(static_cast<std::size_t>(length));
    }
    va_end(again);
    throw AvisynthError(std::move(message));
}

void ScriptEnvironment::AddFunction(const char* name, const char* params, ApplyFunc apply,
                                    void* user_data) {
    Function function{name ? name : "", params ? params : "", apply, user_data};
    for (Function& existing : functions_) {
        if (existing.name == function.name) {
            existing = std::move(function);
            return;
        }
    }
    functions_.push_back(std::move(function));
}

const Function* ScriptEnvironment::FindFunction(const std::string& name) const {
    for (const Function& f : functions_)
        if (f.name == name) return &f;
    return nullptr;
}

PVideoFrame ScriptEnvironment::NewVideoFrame(const VideoInfo& vi, int align) {
    if (!IsSupportedFormat(vi))
        throw RuntimeError("NewVideoFrame: unsupported pixel type");
    if (vi.width <= 0 || vi.height <= 0)
        throw RuntimeError("NewVideoFrame: the frame has no pixels");
    const std::int64_t step = align < 1 ? 1 : align;
    const Layout l = LayoutFor(vi, step);
    if (l.size > std::numeric_limits<int>::max())
        throw RuntimeError("NewVideoFrame: the frame is too large");

    const bool powerOfTwo = (step & (step - 1)) == 0;
    const std::size_t alignment =
        powerOfTwo && static_cast<std::size_t>(step) > kBaseAlignment ? static_cast<std::size_t>(step)
                                                                      : kBaseAlignment;
    const std::size_t size = static_cast<std::size_t>(l.size);

    std::lock_guard<std::mutex> lock(poolMutex_);
    PoolEntry* entry = nullptr;
    for (auto& candidate : pool_) {
        if (candidate->size == size && candidate->alignment == alignment && candidate->Free()) {
            entry = candidate.get();
            break;
        }
    }
    if (!entry) {
        const bool huge = size >= kHugePage / 2;
        const std::size_t held = huge ? static_cast<std::size_t>(AlignUp(
                                            static_cast<std::int64_t>(size), kHugePage))
                                      : std::max<std::size_t>(size, 1);
        const std::size_t heldAlignment = huge ? std::max(alignment, kHugePage) : alignment;
        BYTE* memory = static_cast<BYTE*>(
            ::operator new(held, std::align_val_t(heldAlignment), std::nothrow));
        if (!memory) throw RuntimeError("NewVideoFrame: out of memory");
        // Only advice: without huge pages the frame is the same, just slower.
        if (huge) ::madvise(memory, held, MADV_HUGEPAGE);
        auto fresh = std::make_unique<PoolEntry>();
        fresh->size = size;
        fresh->alignment = alignment;
        fresh->memory = std::unique_ptr<BYTE, AlignedFree>(
            memory, AlignedFree{std::align_val_t(heldAlignment)});
        fresh->buffer = std::make_unique<VideoFrameBuffer>(memory, static_cast<int>(size));
        pool_.push_back(std::move(fresh));
        entry = pool_.back().get();
    }
    entry->frame.reset();
    entry->frame.emplace(entry->buffer.get(), 0, static_cast<int>(l.pitch),
                         static_cast<int>(l.rowSize), vi.height, static_cast<int>(l.offsetU),
                         static_cast<int>(l.offsetV), static_cast<int>(l.pitchUV),
                         static_cast<int>(l.rowSizeUV), static_cast<int>(l.heightUV),
                         static_cast<int>(l.offsetA));
    return PVideoFrame(&*entry->frame);
}

PVideoFrame ScriptEnvironment::WrapFrame(const VideoInfo& vi, const BYTE* main, int pitch,
                                         const BYTE* u, const BYTE* v, int pitchUV) {
    // Only the version-2 types: the command wraps nothing else yet.
    if (!IsVersion2Format(vi)) throw RuntimeError("WrapFrame: unsupported pixel type");
    if (vi.width <= 0 || vi.height <= 0) throw RuntimeError("WrapFrame: the frame has no pixels");
    const Layout l = LayoutFor(vi, 1);
    if (!main || pitch < l.rowSize)
        throw RuntimeError("WrapFrame: the main plane does not fit its pitch");
    std::ptrdiff_t offsetU = 0, offsetV = 0;
    if (vi.IsPlanar()) {
        if (!u || !v || pitchUV < l.pitchUV)
            throw RuntimeError("WrapFrame: the chroma planes do not fit their pitch");
        offsetU = u - main;
        offsetV = v - main;
        constexpr std::ptrdiff_t kMax = std::numeric_limits<int>::max();
        if (offsetU < 0 || offsetV < 0 || offsetU > kMax || offsetV > kMax)
            throw RuntimeError("WrapFrame: the chroma planes lie out of the main plane's reach");
    } else {
        pitchUV = 0;
    }
    // The buffer's size as far as the last plane's end, for what the
    // interface reports; the frame reads through its offsets and pitches.
    const std::int64_t mainEnd = static_cast<std::int64_t>(pitch) * (vi.height - 1) + l.rowSize;
    const std::int64_t chromaEnd =
        vi.IsPlanar() ? static_cast<std::int64_t>(pitchUV) * (vi.height / 2 - 1) + l.pitchUV : 0;
    const std::int64_t size = std::max({mainEnd, offsetU + chromaEnd, offsetV + chromaEnd});
    if (size > std::numeric_limits<int>::max())
        throw RuntimeError("WrapFrame: the frame is too large");

    std::lock_guard<std::mutex> lock(poolMutex_);
    WrappedEntry* entry = nullptr;
    for (auto& candidate : wrapped_) {
        if (candidate->Free()) {
            entry = candidate.get();
            break;
        }
    }
    if (!entry) {
        wrapped_.push_back(std::make_unique<WrappedEntry>());
        entry = wrapped_.back().get();
    }
    // The frames go before the buffer they count on.
    entry->frame.reset();
    entry->anchor.reset();
    entry->buffer.reset();
    entry->buffer.emplace(const_cast<BYTE*>(main), static_cast<int>(size));
    const auto rowSize = static_cast<int>(l.rowSize);
    entry->anchor.emplace(&*entry->buffer, 0, pitch, rowSize, vi.height);
    entry->frame.emplace(&*entry->buffer, 0, pitch, rowSize, vi.height,
                         static_cast<int>(offsetU), static_cast<int>(offsetV), pitchUV);
    return PVideoFrame(&*entry->frame);
}

void ScriptEnvironment::BitBlt(BYTE* dstp, int dst_pitch, const BYTE* srcp, int src_pitch,
                               int row_size, int height) {
    if (row_size <= 0 || height <= 0) return;
    const std::size_t rowBytes = static_cast<std::size_t>(row_size);
    for (int r = 0; r < height; ++r)
        std::memcpy(dstp + static_cast<std::ptrdiff_t>(r) * dst_pitch,
                    srcp + static_cast<std::ptrdiff_t>(r) * src_pitch, rowBytes);
}

std::size_t ScriptEnvironment::FramesInUse() const {
    std::lock_guard<std::mutex> lock(poolMutex_);
    std::size_t used = 0;
    for (const auto& entry : pool_)
        if (Refcounts::Of(*entry->frame) > 0) ++used;
    for (const auto& entry : wrapped_)
        if (!entry->Free()) ++used;
    return used;
}

}  // namespace host
}  // namespace harnox
