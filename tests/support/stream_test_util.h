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

// A frame laid out as the frame server would, with a few bytes of padding
// after every row so that stray writes show.
class TestFrame {
public:
    TestFrame(PixelFormat format, int width, int height);
    FrameIn In();
    FrameOut Out() const;
    // Row r of the main plane (packed pixels or Y), as laid out in memory.
    std::uint8_t* Row(int r) { return memory_.data() + r * pitch_; }
    std::uint8_t* URow(int r) { return memory_.data() + uOffset_ + r * chromaPitch_; }
    std::uint8_t* VRow(int r) { return memory_.data() + vOffset_ + r * chromaPitch_; }
    // True when no byte outside the rows' pixels changed.
    bool PaddingIntact() const;

private:
    int rowBytes_, height_;
    std::ptrdiff_t pitch_, chromaPitch_ = 0;
    std::size_t uOffset_ = 0, vOffset_ = 0;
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
