#include "cli/pipeline/field_clips.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <new>

#include "host/refcounts.h"

namespace harnox {
namespace cli {
namespace {

// Fields per second: twice the frame rate, kept exact where the numbers allow.
void DoubleRate(VideoInfo& vi) {
    if (vi.fps_denominator % 2 == 0) {
        vi.fps_denominator /= 2;
    } else if (vi.fps_numerator <= UINT_MAX / 2) {
        vi.fps_numerator *= 2;
    }
}

// The first row of a field in a plane whose rows lie top-down.
int TopDownStart(bool top) { return top ? 0 : 1; }

}  // namespace

int FieldStartRow(const VideoInfo& vi, bool top) {
    return vi.IsRGB() && !vi.IsPlanar() ? TopDownStart(!top) : TopDownStart(top);
}

// Each field keeps whole rows of every plane, the subsampled ones included.
bool SplitsIntoFields(const VideoInfo& vi) {
    return vi.height % (2 << vi.GetPlaneHeightSubsampling(PLANAR_U)) == 0;
}

// A field frame built in place, so that a slot can be reused without
// allocating. The frame claims its buffer when built and gives it back when
// its last reference goes, as every frame does.
struct SeparatedFields::View {
    alignas(VideoFrame) unsigned char storage[sizeof(VideoFrame)];
    VideoFrame* frame = nullptr;

    bool Free() const { return !frame || host::Refcounts::Of(*frame) == 0; }
    void Clear() {
        if (frame) frame->~VideoFrame();
        frame = nullptr;
    }
    ~View() { Clear(); }
};

SeparatedFields::SeparatedFields(PClip child) : GenericVideoFilter(child) {
    vi.height /= 2;
    vi.num_frames =
        static_cast<int>(std::min<std::int64_t>(2 * std::int64_t{vi.num_frames}, INT_MAX));
    vi.image_type = (vi.image_type & ~(VideoInfo::IT_TFF | VideoInfo::IT_BFF)) |
                    VideoInfo::IT_FIELDBASED;
    DoubleRate(vi);
}

SeparatedFields::~SeparatedFields() = default;

PVideoFrame SeparatedFields::GetFrame(int n, IScriptEnvironment* env) {
    // Floor division, so that a negative number asks the child for one too.
    const int frameNumber = n >= 0 ? n / 2 : -((1 - n) / 2);
    const bool top = n % 2 == 0;
    const PVideoFrame source = child->GetFrame(frameNumber, env);
    const VideoInfo& frames = child->GetVideoInfo();
    const int pitch = source->GetPitch();
    const int pitchUV = source->GetPitch(PLANAR_U);
    const int row = FieldStartRow(frames, top);
    const int offset = source->GetOffset() + row * pitch;
    const int chromaRow = TopDownStart(top);
    const bool alpha = source->GetPitch(PLANAR_A) != 0;

    std::lock_guard<std::mutex> lock(mutex_);
    auto slot = std::find_if(views_.begin(), views_.end(),
                             [](const std::unique_ptr<View>& view) { return view->Free(); });
    if (slot == views_.end()) {
        views_.push_back(std::make_unique<View>());
        slot = views_.end() - 1;
    }
    View& view = **slot;
    view.Clear();
    view.frame = new (view.storage) VideoFrame(
        source->GetFrameBuffer(), offset, 2 * pitch, source->GetRowSize(), source->GetHeight() / 2,
        source->GetOffset(PLANAR_U) + chromaRow * pitchUV,
        source->GetOffset(PLANAR_V) + chromaRow * pitchUV, 2 * pitchUV,
        source->GetRowSize(PLANAR_U), source->GetHeight(PLANAR_U) / 2,
        alpha ? source->GetOffset(PLANAR_A) + row * pitch : 0);
    return PVideoFrame(view.frame);
}

WovenFields::WovenFields(PClip fields, const VideoInfo& frames) : GenericVideoFilter(fields) {
    vi = frames;
}

PVideoFrame WovenFields::GetFrame(int n, IScriptEnvironment* env) {
    if (n < 0 || n > (INT_MAX - 1) / 2)
        env->ThrowError("harnox: frame %d has no fields that a clip can number", n);
    const PVideoFrame fields[] = {child->GetFrame(2 * n, env), child->GetFrame(2 * n + 1, env)};
    PVideoFrame woven = env->NewVideoFrame(vi);
    BYTE* main = woven->GetWritePtr();  // while the frame is held once
    const int pitch = woven->GetPitch();
    for (int k = 0; k < 2; ++k) {
        const bool top = k == 0;
        const VideoFrame& field = *fields[k];
        env->BitBlt(main + static_cast<std::ptrdiff_t>(FieldStartRow(vi, top)) * pitch, 2 * pitch,
                    field.GetReadPtr(), field.GetPitch(), field.GetRowSize(), field.GetHeight());
        if (!vi.IsPlanar()) continue;
        for (int plane : {PLANAR_U, PLANAR_V, PLANAR_A}) {
            const int planePitch = woven->GetPitch(plane);
            if (planePitch == 0) continue;
            BYTE* first = woven->GetWritePtr(plane) +
                          static_cast<std::ptrdiff_t>(TopDownStart(top)) * planePitch;
            env->BitBlt(first, 2 * planePitch, field.GetReadPtr(plane), field.GetPitch(plane),
                        field.GetRowSize(plane), field.GetHeight(plane));
        }
    }
    return woven;
}

}  // namespace cli
}  // namespace harnox
