// Frames in ordinary memory and temporary files for the stream tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cli/streams/frame_stream.h"

namespace harnox {
namespace cli {
namespace test {

constexpr std::uint8_t kPadding = 0xEE;

// A frame laid out as the frame server would, each plane after the other,
// with a few bytes of padding after every row so that stray writes show.
class TestFrame {
public:
    TestFrame(PixelFormat format, int width, int height);
    FrameIn In();
    FrameOut Out() const;
    // Row r of plane p (of the main plane: packed pixels or Y), as laid out
    // in memory.
    std::uint8_t* Row(int r, int p = 0) { return memory_.data() + offsets_[p] + r * pitches_[p]; }
    std::uint8_t* URow(int r) { return Row(r, 1); }
    std::uint8_t* VRow(int r) { return Row(r, 2); }
    // True when no byte outside the rows' samples changed.
    bool PaddingIntact() const;

private:
    int planeCount_ = 0;
    std::size_t rowBytes_[FrameIn::kMaxPlanes] = {}, rows_[FrameIn::kMaxPlanes] = {};
    std::ptrdiff_t pitches_[FrameIn::kMaxPlanes] = {};
    std::size_t offsets_[FrameIn::kMaxPlanes] = {};
    std::vector<std::uint8_t> memory_;
};

// Takes and completes the next frame into frame as the pipeline does, with
// staging of its own; the frame's properties go to frame.properties where
// set. False at a clean end.
bool ReadWhole(FrameReader& reader, const FrameIn& frame);
// Stages and emits frame as the pipeline does for a frame held elsewhere too.
void WriteWhole(FrameWriter& writer, const FrameOut& frame);

// A file whose descriptor starts at offset 0.
class TempFile {
public:
    TempFile();
    explicit TempFile(const std::string& contents);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    int Fd() const;
    std::string Contents() const;

private:
    std::FILE* file_;
};

// A pipe that holds contents (which must fit its buffer) and then ends.
class FilledPipe {
public:
    explicit FilledPipe(const std::string& contents);
    ~FilledPipe();
    FilledPipe(const FilledPipe&) = delete;
    FilledPipe& operator=(const FilledPipe&) = delete;
    int Fd() const { return readEnd_; }

private:
    int readEnd_ = -1;
};

// The stream on a regular file or a pipe, which readers read differently.
class StreamSource {
public:
    StreamSource(const std::string& contents, bool pipe);
    int Fd() const { return pipe_ ? pipe_->Fd() : file_->Fd(); }

private:
    std::unique_ptr<TempFile> file_;
    std::unique_ptr<FilledPipe> pipe_;
};

}  // namespace test
}  // namespace cli
}  // namespace harnox
