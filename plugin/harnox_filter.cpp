/*
 * Wraps the core's frame processing as a host clip. The constructor allocates one scratch buffer,
 * sized from the settings and the clip format, and picks this CPU's kernels once. GetFrame fetches
 * the source frame and makes a new one, checks both against the clip's geometry, fills the source
 * and destination views with the planes the pixel type has, and runs ProcessFrame into the new
 * frame.
 */
#include "plugin/harnox_filter.h"

#include <cstddef>
#include <limits>
#include <new>

#include "core/pixel_type.h"
#include "plugin/env_block_copy.h"
#include "plugin/frame_geometry.h"

namespace {

std::uint8_t* AllocateScratch(std::uint64_t size) {
    // Sizes beyond the largest ptrdiff_t are refused, which keeps the cast to size_t and pointer
    // arithmetic over the buffer in range. Null then takes the same path as a failed allocation.
    if (size > static_cast<std::uint64_t>(std::numeric_limits<std::ptrdiff_t>::max()))
        return nullptr;
    return new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)];
}

}  // namespace

// scratch is sized from the base's vi, which GenericVideoFilter has already filled from the child.
// The declaration order in the header puts settings before scratch.
HarnoxFilter::HarnoxFilter(PClip _child, const harnox::Settings& settings,
                           IScriptEnvironment* env)
    : GenericVideoFilter(_child),
      settings(settings),
      scratch(AllocateScratch(
          harnox::ScratchBytes(settings, vi.pixel_type, vi.width, vi.height))),
      kernel(harnox::BestKernel()),
      wideKernel(harnox::BestWideKernel()),
      conversions(harnox::BestConversions()) {
    if (!scratch) env->ThrowError("Harnox: not enough memory for the working buffer");
}

PVideoFrame HarnoxFilter::GetFrame(int n, IScriptEnvironment* env) {
    // Leaving by an error releases dst before src, the reverse of taking them.
    PVideoFrame src = child->GetFrame(n, env);
    // 16 is the row alignment asked for the new frame. The frame is requested before src is
    // checked, so an error releases both.
    PVideoFrame dst = env->NewVideoFrame(vi, 16);
    if (!src) env->ThrowError("Harnox: the input clip gave no frame");
    if (!HasClipGeometry(*src, vi))
        env->ThrowError("Harnox: a frame of the input clip does not have the clip's size");
    if (!dst) env->ThrowError("Harnox: the host gave no new frame");
    if (!HasClipGeometry(*dst, vi))
        env->ThrowError("Harnox: the new frame does not have the clip's size");
    // GetWritePtr can give null for a frame that is not writable, so it is checked before anything
    // is written.
    std::uint8_t* out = dst->GetWritePtr();
    if (!out) env->ThrowError("Harnox: the new frame is not writable");

    harnox::SourceView source;
    source.main = src->GetReadPtr();
    source.pitch = src->GetPitch();
    source.height = src->GetHeight();
    harnox::DestinationView destination;
    destination.main = out;
    destination.pitch = dst->GetPitch();
    namespace pixel = harnox::pixel;
    if (pixel::HasChromaPlanes(vi.pixel_type)) {
        source.u = src->GetReadPtr(PLANAR_U);
        source.v = src->GetReadPtr(PLANAR_V);
        // Both chroma planes share U's pitch and sizes. HasClipGeometry has already checked that
        // they match.
        source.chromaPitch = src->GetPitch(PLANAR_U);
        source.chromaRowSize = src->GetRowSize(PLANAR_U);
        source.chromaHeight = src->GetHeight(PLANAR_U);
        destination.u = dst->GetWritePtr(PLANAR_U);
        destination.v = dst->GetWritePtr(PLANAR_V);
        destination.chromaPitch = dst->GetPitch(PLANAR_U);
    }
    if (pixel::HasAlphaPlane(vi.pixel_type)) {
        source.alpha = src->GetReadPtr(PLANAR_A);
        source.alphaPitch = src->GetPitch(PLANAR_A);
        destination.alpha = dst->GetWritePtr(PLANAR_A);
        destination.alphaPitch = dst->GetPitch(PLANAR_A);
    }

    harnox::ProcessFrame(settings, vi.width, vi.pixel_type, scratch.get(), source,
                         destination, EnvBlockCopy(env), kernel, conversions, wideKernel);
    PVideoFrame result = dst;
    return result;
}
