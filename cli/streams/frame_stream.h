// Frame readers and writers of the stream formats, behind one interface.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "cli/streams/byte_stream.h"
#include "cli/streams/frame_properties.h"
#include "cli/streams/stream_info.h"

namespace harnox {
namespace cli {

// One frame on its way in, from the input's turn to the filter: the caller
// keeps one per frame in flight and hands it to Take, then to Complete.
struct ReadSlot {
    FrameIn frame;                     // the memory to fill; its properties pointer is unused
    std::uint8_t* staging = nullptr;   // the reader's StagingBytes() of room
    FrameProperties properties;        // the frame's, filled by Take and Complete
    // The reader's notes from Take for Complete.
    std::int64_t index = 0;            // the frame's number in the stream
    std::uint64_t samples = 0;         // where its samples start in a regular file
    bool samplesToRead = false;        // Complete reads them from there
};

// Reads frames in two calls, so that threads taking turns at the input hold
// their turn only for what must come in order. Both throw StreamFault naming
// the frame, or IoError.
class FrameReader {
public:
    virtual ~FrameReader() = default;
    const StreamInfo& Info() const { return info_; }
    // Room in each slot for Complete to convert from.
    virtual std::size_t StagingBytes() const { return 0; }
    // In the input's turn: takes the next frame off the input, its header
    // and, from a pipe, its bytes (into the frame or staging), or just notes
    // where a regular file holds its samples. False at a clean end of the
    // stream. A frame taken need not be completed: skipping it costs no
    // more than taking it.
    virtual bool Take(ReadSlot& slot) = 0;
    // Outside the turn, on any thread: makes the slot's frame whole, reading
    // its samples by position where Take left them and converting what
    // needs it.
    virtual void Complete(ReadSlot& /*slot*/) const {}
    // For tools that jump around a clip: positions the reader so that the
    // next Take gives frame `frame`, counted from the stream's start as a
    // sequential read counts them (the frame --start would begin at). False
    // when this reader cannot (a pipe, or a reader that only goes forward);
    // the caller then opens the input again and takes frames up to it.
    virtual bool SeekToFrame(std::int64_t /*frame*/) { return false; }

protected:
    StreamInfo info_;
};

// A filtered frame on its way out: the caller keeps one per frame it stages.
struct WriteSlot {
    FrameOut frame;  // the frame's planes and properties
    // The same memory, writable, when nothing else holds the frame; main is
    // null otherwise.
    FrameIn writable;
    std::uint8_t* staging = nullptr;  // the writer's StagingBytes() of room
    bool staged = false;              // Stage left the stream's bytes in staging
};

// Writes frames in two calls, so that only putting bytes in order is left
// to the turn at the output.
class FrameWriter {
public:
    virtual ~FrameWriter() = default;
    // Room in each slot for Stage to convert into.
    virtual std::size_t StagingBytes() const { return 0; }
    // Outside the output's turn, on any thread: turns the frame into the
    // stream's bytes where it needs that, in staging or, where the slot's
    // frame is writable and the format allows, in the frame's own memory.
    virtual void Stage(WriteSlot& /*slot*/) const {}
    // In the output's turn: writes the frame as Stage left it.
    virtual void Emit(const WriteSlot& slot) = 0;
    // Of the emitted frames, how many are out of the writer's hands (an
    // encoder may hold some back), for progress that does not run ahead of
    // the output. In the output's turn.
    virtual std::int64_t FramesFinished(std::int64_t emitted) const { return emitted; }
    // Completes the output after the last frame it will get: called once,
    // also when the run ends early on a fault or an interrupt.
    virtual void Finish() {}
};

struct ReaderOptions {
    bool i420 = false;  // 4:2:0 becomes I420 instead of YV12
    FrameLimits limits;
};

// A kind of input, told apart from the others by its first byte.
struct InputKind {
    const char* name;
    // Whether a stream whose first byte is first is of this kind.
    bool (*probe)(int first);
    // Reads the stream's header; throws StreamFault (frame -1) for a stream
    // it can't read.
    std::function<std::unique_ptr<FrameReader>(ByteReader& input, const ReaderOptions& options)>
        open;
};

// The stream formats read here: Y4M, then PPM and PAM.
std::vector<InputKind> StreamKinds();

// Opens input as the first of kinds whose probe claims it. Throws
// StreamFault (frame -1) for an empty input or one that none claims.
std::unique_ptr<FrameReader> OpenReader(ByteReader& input, const ReaderOptions& options,
                                        const std::vector<InputKind>& kinds);
// The same over StreamKinds().
std::unique_ptr<FrameReader> OpenReader(ByteReader& input, const ReaderOptions& options);

// A writer of the same container and format as info; Y4M writes its header
// at once.
std::unique_ptr<FrameWriter> MakeWriter(ByteWriter& output, const StreamInfo& info);

}  // namespace cli
}  // namespace harnox
