// Frame readers and writers of the stream formats, behind one interface.
#pragma once

#include <cstdint>
#include <memory>

#include "cli/streams/byte_stream.h"
#include "cli/streams/stream_info.h"

namespace harnox {
namespace cli {

class FrameReader {
public:
    virtual ~FrameReader() = default;
    const StreamInfo& Info() const { return info_; }
    // Fills the next frame straight into the frame's memory. Returns false
    // at a clean end of the stream; throws StreamFault naming the frame.
    virtual bool ReadFrame(const FrameIn& frame) = 0;

    // ReadFrame in two steps, so that threads taking turns at the input hold
    // their turn only for the bytes: ReadFrameBytes takes the next frame off
    // the input (into staging, StagingBytes() long, where they still need
    // converting) and ConvertFrame finishes the frame afterwards, on any
    // thread, without the input. By default the first step does it all.
    virtual std::size_t StagingBytes() const { return 0; }
    virtual bool ReadFrameBytes(const FrameIn& frame, std::uint8_t* /*staging*/) {
        return ReadFrame(frame);
    }
    virtual void ConvertFrame(const FrameIn& /*frame*/, const std::uint8_t* /*staging*/) const {}

    // Frames read where they lie, for an input mapped whole: MapFrame takes
    // the next frame's header off the input and sets planes to the frame's
    // samples in the mapping (properties filled as ReadFrame fills them);
    // false at a clean end, StreamFault as ReadFrame. The samples stay
    // valid while the reader lives, but the file may shrink under them:
    // once done reading them, CheckMapped(span) throws StreamFault naming the
    // frame if its bytes were not all still there. Only where Maps().
    // Where ConvertsMapped(), the samples are not yet a frame's bytes (the
    // planes are the stream's own, in the frame's row order) and
    // ConvertMapped turns them into frame, on any thread, without the input;
    // otherwise the planes are the frame as it stands.
    struct MappedSpan {
        std::int64_t frame = 0;
        std::uint64_t samples = 0;  // where the frame's samples start in the input
        std::uint64_t end = 0;      // where they end, and the next frame begins
    };
    virtual bool Maps() const { return false; }
    virtual bool MapFrame(FrameOut& /*planes*/, FrameProperties* /*properties*/,
                          MappedSpan& /*span*/) {
        return false;
    }
    virtual void CheckMapped(const MappedSpan& /*span*/) const {}
    virtual bool ConvertsMapped() const { return false; }
    virtual void ConvertMapped(const FrameOut& /*planes*/, const FrameIn& /*frame*/) const {}
    // Brings the input's bytes [from, to) closer ahead of MapFrame, on any
    // thread, reading none that the file does not hold. Only where Maps().
    virtual void ReadAhead(std::uint64_t /*from*/, std::uint64_t /*to*/) const {}

protected:
    StreamInfo info_;
};

class FrameWriter {
public:
    virtual ~FrameWriter() = default;
    virtual void WriteFrame(const FrameOut& frame) = 0;

    // WriteFrame in two steps, so that only putting bytes in order is left
    // to the turn at the output: StageFrame converts the frame into the
    // stream's bytes in staging (StagingBytes() long), on any thread without
    // the output, and WriteStaged writes the frame, its samples taken from
    // staging where there is any. By default the second step does it all.
    virtual std::size_t StagingBytes() const { return 0; }
    virtual void StageFrame(const FrameOut& /*frame*/, std::uint8_t* /*staging*/) const {}
    // StageFrame within the frame's own memory, for a frame nothing else
    // holds: saves a pass through memory where the format allows it, and
    // WriteStaged then gets no staging. False where it does not.
    virtual bool StageInFrame(const FrameIn& /*frame*/) const { return false; }
    virtual void WriteStaged(const FrameOut& frame, const std::uint8_t* /*staging*/) {
        WriteFrame(frame);
    }
    // Completes the output after the last frame it will get: called once,
    // also when the run ends early on a fault or an interrupt.
    virtual void Finish() {}
};

struct ReaderOptions {
    bool i420 = false;  // 4:2:0 becomes I420 instead of YV12
    FrameLimits limits;
};

// Reads the stream's header and picks the reader by its first bytes. Throws
// StreamFault (frame -1) for a stream it can't read.
std::unique_ptr<FrameReader> OpenReader(ByteReader& input, const ReaderOptions& options);

// A writer of the same container and format as info; Y4M writes its header
// at once.
std::unique_ptr<FrameWriter> MakeWriter(ByteWriter& output, const StreamInfo& info);

}  // namespace cli
}  // namespace harnox
