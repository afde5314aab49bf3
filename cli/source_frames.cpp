/*
 * Allocates a new environment frame, has the reader fill it, and returns null at the end.
 */
#include "cli/source_frames.h"

#include "cli/host_frames.h"

namespace harnox {
namespace cli {

PVideoFrame CopiedFrames::Next() {
    PVideoFrame frame = env_.NewVideoFrame(vi_);
    if (!reader_.ReadFrame(WritableMemory(frame, format_))) return PVideoFrame();
    return frame;
}

}  // namespace cli
}  // namespace harnox
