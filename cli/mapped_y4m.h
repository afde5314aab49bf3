// Y4M 4:2:0 frames straight from a mapped regular file: each source frame's
// planes point into the mapping, so no sample is copied on the way in. The
// pages of a frame are mapped in the reader's thread before the frame is
// handed out, and dropped from the mapping once every frame up to it is done.
//
// The file's size is checked before each frame; a frame that lies beyond it
// is a stream that ends inside the frame. A file that shrinks while frames
// that were already handed out are being filtered is not caught: reading
// those frames then raises SIGBUS. Nothing else writes to an input file.
#pragma once

#include <cstdint>
#include <memory>

#include "cli/file_window.h"
#include "cli/source_frames.h"

namespace harnox {
namespace cli {

class MappedY4mFrames : public SourceFrames {
public:
    // Frames of the Y4M stream in fd, whose header (described by info) was
    // read already. Null unless fd is a regular file holding a 4:2:0 stream
    // and the system maps it.
    static std::unique_ptr<MappedY4mFrames> Open(int fd, const StreamInfo& info,
                                                 host::ScriptEnvironment& env,
                                                 const VideoInfo& vi);

    PVideoFrame Next() override;
    // The input is a file: no read waits for long.
    void SetCancel(int) override {}

private:
    MappedY4mFrames(int fd, const StreamInfo& info, host::ScriptEnvironment& env,
                    const VideoInfo& vi);
    std::uint64_t FileSize() const;
    // Makes the window reach to end (a file offset) when the file grew.
    bool Reach(std::uint64_t end);

    const int fd_;
    host::ScriptEnvironment& env_;
    const VideoInfo vi_;
    std::uint64_t frameBytes_ = 0;
    host::PlaneLayout layout_;
    std::shared_ptr<FileWindow> window_;
    std::uint64_t position_;  // file offset of the next FRAME line
    std::int64_t frameIndex_ = 0;
};

}  // namespace cli
}  // namespace harnox
