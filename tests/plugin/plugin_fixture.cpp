/*
 * Implements the shared helpers of PluginTest. MakeSource fills a MemoryClip with seeded frames,
 * Harnox invokes the function through the script environment, HarnoxError turns a failed creation
 * into its message, and Expected runs ProcessFrame with the reference line pass to give the output
 * a test compares against.
 */
#include "plugin_fixture.h"

#include "core/filter_lines.h"
#include "frame_views.h"

namespace harnox {
namespace test {

Source PluginTest::MakeSource(const VideoInfo& vi, int frames, std::uint32_t seed, int align) {
    std::vector<PVideoFrame> content;
    for (int k = 0; k < frames; ++k)
        content.push_back(
            MakeFilledFrame(env, vi, seed + static_cast<std::uint32_t>(k), align));
    // The PClip made next owns the clip; the raw pointer stays valid only while some PClip still
    // holds it.
    auto* memory = new MemoryClip(vi, std::move(content));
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
    // Empty means Harnox made a filter without throwing.
    return "";
}

PVideoFrame PluginTest::Expected(const VideoInfo& vi, const PVideoFrame& src, const Settings& s) {
    PVideoFrame dst = env.NewVideoFrame(vi);
    std::vector<std::uint8_t> scratch(ScratchBytes(s, vi.pixel_type, vi.width, vi.height));
    // The reference line pass is given here, so the expected frame comes from it rather than from
    // the loaded module's own pass.
    ProcessFrame(s, vi.width, vi.pixel_type, scratch.data(), SourceViewOf(vi, *src),
                 DestinationViewOf(vi, *dst), RowBlockCopy{}, FilterLinesReference);
    return dst;
}

}  // namespace test
}  // namespace harnox
