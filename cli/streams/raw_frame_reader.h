// What the Y4M and PNM readers share: frames of a fixed number of sample
// bytes, each after a header of its own. From a pipe, Take reads a frame's
// samples with its header; from a regular file it reads only the header and
// notes where the samples lie, and Complete reads them there by position,
// on whichever thread finishes the frame. A file is read from where its
// descriptor stood when reading began, not from its start, and as far as it
// goes when the reader gets there: a file still being written is followed
// until a read finds no more, while one found shorter than it was when
// reading began was cut under the reader, which is a fault.
#pragma once

#include <cstdint>

#include "cli/streams/byte_stream.h"
#include "cli/streams/frame_stream.h"

namespace harnox {
namespace cli {

class RawFrameReader : public FrameReader {
public:
    bool Take(ReadSlot& slot) final;
    void Complete(ReadSlot& slot) const final;

protected:
    explicit RawFrameReader(ByteReader& input) : input_(input) {}

    // Takes the next frame's header off input_, its tags into properties.
    // False at a clean end; faults name frameIndex_.
    virtual bool TakeHeader(FrameProperties& properties) = 0;
    // Where a frame's sample bytes go, in the stream's order: into runs of
    // rows of the slot's frame or staging, at most kMaxRuns. Returns how many.
    static constexpr int kMaxRuns = 4;
    virtual int SampleRows(const ReadSlot& slot, MutableRows (&runs)[kMaxRuns]) const = 0;
    // Turns the sample bytes as they were read into the slot's frame.
    virtual void Convert(ReadSlot& slot) const = 0;

    ByteReader& input_;
    std::uint64_t frameBytes_ = 0;  // a frame's samples in the stream
    std::int64_t frameIndex_ = 0;   // the next frame to take

private:
    // The stream's end inside frame frame, done of its bytes read.
    [[noreturn]] void ThrowShort(std::int64_t frame, std::uint64_t done) const;
    // Fills the slot's runs through read(rows, bytes before them), which
    // returns the bytes it stored; a run left short ends the stream inside
    // the frame.
    template <typename Read>
    void ReadRuns(const ReadSlot& slot, std::int64_t frame, const Read& read) const;
    // At the clean end of a regular file: whether the last frame taken still
    // lies whole in it, its samples having been passed over unread, and
    // whether the file was cut below it.
    void CheckLastFrameWhole() const;

    std::uint64_t lastSamples_ = 0;  // where the last frame's samples start in a file
};

}  // namespace cli
}  // namespace harnox
