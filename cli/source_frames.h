// Where the pipeline's reader thread takes each source frame from: frames
// filled by a stream reader, or frames that lie in a mapped input file.
#pragma once

#include "cli/byte_stream.h"
#include "cli/frame_stream.h"
#include "host/runtime.h"

namespace harnox {
namespace cli {

class SourceFrames {
public:
    virtual ~SourceFrames() = default;
    // The next frame, or a null frame at the clean end of the stream. Throws
    // StreamFault naming the frame, IoError, or what the environment raises.
    virtual PVideoFrame Next() = 0;
    // From now on a Next that waits for input ends with ReadCancelled once
    // cancelFd turns readable (-1: never).
    virtual void SetCancel(int cancelFd) = 0;
};

// New frames from the environment, filled by the stream's reader.
class CopiedFrames : public SourceFrames {
public:
    CopiedFrames(FrameReader& reader, ByteReader& input, host::ScriptEnvironment& env,
                 const VideoInfo& vi, PixelFormat format)
        : reader_(reader), input_(input), env_(env), vi_(vi), format_(format) {}
    PVideoFrame Next() override;
    void SetCancel(int cancelFd) override { input_.SetCancel(cancelFd); }

private:
    FrameReader& reader_;
    ByteReader& input_;
    host::ScriptEnvironment& env_;
    VideoInfo vi_;
    PixelFormat format_;
};

}  // namespace cli
}  // namespace harnox
