// Whether a frame has the size of the clip it belongs to. The frame
// processing sizes every channel from the clip and from the source frame, so
// a frame of another size would take it past scratch or past a frame's rows.
#pragma once

#include "host/interface.h"

// True when the frame's main plane, its chroma planes (B and R of planar
// RGB) and its alpha plane, where its type has them, have exactly the row
// sizes and heights of a frame of vi's size.
bool HasClipGeometry(const VideoFrame& frame, const VideoInfo& vi);
