// What the Y4M and PNM readers share: frames of a fixed number of sample
// bytes, each after a header, read from the stream or, for a regular file,
// over a mapping of it.
#pragma once

#include <cstdint>
#include <memory>

#include "cli/streams/byte_stream.h"
#include "cli/streams/frame_stream.h"
#include "cli/streams/mapped_file.h"

namespace harnox {
namespace cli {

class MappedFrameReader : public FrameReader {
public:
    bool Maps() const override { return mapped_ && mapped_->Valid(); }
    void CheckMapped(const MappedSpan& span) const override;
    void ReadAhead(std::uint64_t from, std::uint64_t to) const override {
        mapped_->Touch(from, to);
    }

protected:
    // Maps input's file, if it is one, once the header is read.
    void Map(const ByteReader& input) { mapped_ = std::make_unique<MappedFile>(input.Fd()); }
    // Where the next frame's header lies in the mapping. The mapping is read
    // from where the input stood when mapped reading began, not from the
    // file's start: a descriptor may come past bytes before the stream.
    std::uint64_t NextInMapping(const ByteReader& input);
    // The samples of the next frame start at samples: throws the stream's end
    // if the file no longer holds them all, else hands them out in span and
    // moves on to the frame after.
    void TakeMapped(std::uint64_t samples, MappedSpan& span);
    // The stream's end inside frame frame, done of its bytes read.
    [[noreturn]] void ThrowShort(std::int64_t frame, std::uint64_t done) const;

    std::uint64_t frameBytes_ = 0;  // a frame's samples in the stream
    std::int64_t frameIndex_ = 0;   // the next frame to read
    std::unique_ptr<MappedFile> mapped_;

private:
    std::uint64_t mapOffset_ = 0;  // the next frame's place in the mapping
    bool mapStarted_ = false;
};

}  // namespace cli
}  // namespace harnox
