/*
 * Builds the core's source and destination views over a host frame's planes, so a test can run
 * ProcessFrame on the same memory a module reads and writes. The main plane is always set. Chroma
 * pointers and pitch are filled only for planar formats, and alpha only for those with an alpha
 * plane.
 */
#include "frame_views.h"

namespace harnox {
namespace test {

SourceView SourceViewOf(const VideoInfo& vi, const VideoFrame& frame) {
    // The source view takes the main plane's height and, for planar formats, chroma row size and
    // height, which the destination view does not carry.
    SourceView view{frame.GetReadPtr(), frame.GetPitch(), frame.GetHeight()};
    if (vi.IsPlanar()) {
        view.u = frame.GetReadPtr(PLANAR_U);
        view.v = frame.GetReadPtr(PLANAR_V);
        view.chromaPitch = frame.GetPitch(PLANAR_U);
        view.chromaRowSize = frame.GetRowSize(PLANAR_U);
        view.chromaHeight = frame.GetHeight(PLANAR_U);
    }
    if (vi.IsYUVA() || vi.IsPlanarRGBA()) {
        view.alpha = frame.GetReadPtr(PLANAR_A);
        view.alphaPitch = frame.GetPitch(PLANAR_A);
    }
    return view;
}

DestinationView DestinationViewOf(const VideoInfo& vi, const VideoFrame& frame) {
    // Every pointer comes from GetWritePtr, so a shared frame gives a view with pointers the frame
    // did not grant for writing.
    DestinationView view{frame.GetWritePtr(), frame.GetPitch(), 0};
    if (vi.IsPlanar()) {
        view.u = frame.GetWritePtr(PLANAR_U);
        view.v = frame.GetWritePtr(PLANAR_V);
        view.chromaPitch = frame.GetPitch(PLANAR_U);
    }
    if (vi.IsYUVA() || vi.IsPlanarRGBA()) {
        view.alpha = frame.GetWritePtr(PLANAR_A);
        view.alphaPitch = frame.GetPitch(PLANAR_A);
    }
    return view;
}

}  // namespace test
}  // namespace harnox
