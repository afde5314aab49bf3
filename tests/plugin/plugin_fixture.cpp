#include "plugin_fixture.h"

#include <cstring>

#include "core/filter_lines.h"

namespace harnox {
namespace test {
namespace {


}  // namespace

VideoInfo Video(int pixelType, int width, int height, int frames) {
    VideoInfo vi;
    vi.pixel_type = pixelType;
    vi.width = width;
    vi.height = height;
    vi.num_frames = frames;
    vi.fps_numerator = 25;
    vi.fps_denominator = 1;
    return vi;
}

Source PluginTest::MakeSource(const VideoInfo& vi, int frames, std::uint32_t seed, int align) {
    std::vector<PVideoFrame> content;
    for (int k = 0; k < frames; ++k)
        content.push_back(
            host::MakeFilledFrame(env, vi, seed + static_cast<std::uint32_t>(k), align));
    auto* memory = new host::MemoryClip(vi, std::move(content));
    return Source{PClip(memory), memory};
}

PClip PluginTest::Harnox(const PClip& input, const Named& named) {
    return env.Invoke("Harnox", {input}, named).AsClip();
}

std::string PluginTest::HarnoxError(const PClip& input, const Named& named) {
    try {
        Harnox(input, named);
    } catch (const AvisynthError& e) {
        return e.msg;
    }
    return "";
}

PVideoFrame PluginTest::Expected(const VideoInfo& vi, const PVideoFrame& src, const Settings& s) {
    PVideoFrame dst = env.NewVideoFrame(vi);
    SourceView from{src->GetReadPtr(), src->GetPitch(), src->GetHeight()};
    DestinationView to{dst->GetWritePtr(), dst->GetPitch(), 0};
    if (vi.IsPlanar()) {
        from.u = src->GetReadPtr(PLANAR_U);
        from.v = src->GetReadPtr(PLANAR_V);
        from.chromaPitch = src->GetPitch(PLANAR_U);
        from.chromaRowSize = src->GetRowSize(PLANAR_U);
        from.chromaHeight = src->GetHeight(PLANAR_U);
        to.u = dst->GetWritePtr(PLANAR_U);
        to.v = dst->GetWritePtr(PLANAR_V);
        to.chromaPitch = dst->GetPitch(PLANAR_U);
    }
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(vi.width) * vi.height);
    ProcessFrame(s, vi.width, vi.pixel_type, scratch.data(), from, to, RowBlockCopy{},
                 FilterLinesReference);
    return dst;
}

}  // namespace test
}  // namespace harnox
