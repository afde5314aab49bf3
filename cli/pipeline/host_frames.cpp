#include "cli/pipeline/host_frames.h"

namespace harnox {
namespace cli {
namespace {

int PixelType(PixelFormat format) {
    switch (format) {
        case PixelFormat::YV12:
            return CS_YV12;
        case PixelFormat::I420:
            return CS_I420;
        case PixelFormat::YUY2:
            return CS_YUY2;
        case PixelFormat::RGB24:
            return CS_BGR24;
        case PixelFormat::RGB32:
            return CS_BGR32;
    }
    return 0;
}

bool IsPlanar(PixelFormat format) {
    return format == PixelFormat::YV12 || format == PixelFormat::I420;
}

}  // namespace

VideoInfo VideoInfoFor(const StreamInfo& info, int frameCount) {
    VideoInfo vi;
    vi.width = info.width;
    vi.height = info.height;
    vi.fps_numerator = info.fpsNumerator;
    vi.fps_denominator = info.fpsDenominator;
    vi.num_frames = frameCount;
    vi.pixel_type = PixelType(info.format);
    return vi;
}

FrameIn WritableMemory(const PVideoFrame& frame, PixelFormat format) {
    FrameIn memory;
    memory.main = frame->GetWritePtr();
    memory.pitch = frame->GetPitch();
    if (IsPlanar(format)) {
        memory.u = frame->GetWritePtr(PLANAR_U);
        memory.v = frame->GetWritePtr(PLANAR_V);
        memory.chromaPitch = frame->GetPitch(PLANAR_U);
    }
    return memory;
}

FrameOut ReadableMemory(const PVideoFrame& frame, PixelFormat format) {
    FrameOut memory;
    memory.main = frame->GetReadPtr();
    memory.pitch = frame->GetPitch();
    if (IsPlanar(format)) {
        memory.u = frame->GetReadPtr(PLANAR_U);
        memory.v = frame->GetReadPtr(PLANAR_V);
        memory.chromaPitch = frame->GetPitch(PLANAR_U);
    }
    return memory;
}

}  // namespace cli
}  // namespace harnox
