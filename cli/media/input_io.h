// The byte source under the demuxer: a regular file read by position, so
// containers that seek (mp4 with its index at the end) work, or a pipe read
// forward through the command's ByteReader, which holds the bytes already
// peeked at and gives up when the command cancels reading.
#pragma once

#include <exception>

#include "cli/streams/byte_stream.h"
#include "cli/media/ffmpeg.h"
#include "cli/media/ffmpeg_ptr.h"

namespace harnox {
namespace media {

class InputIo {
public:
    // bytes is used when fd is not a regular file.
    InputIo(int fd, cli::ByteReader* bytes);
    InputIo(const InputIo&) = delete;
    InputIo& operator=(const InputIo&) = delete;

    AVIOContext* Context() const { return context_.get(); }
    // Whether the input is a regular file, read by position.
    bool Regular() const { return regular_; }
    // Rethrows what a read threw inside FFmpeg (a cancel or an I/O error),
    // which reached FFmpeg only as an error code.
    void RethrowFailure();

private:
    static int Read(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);

    int fd_;
    cli::ByteReader* bytes_;
    bool regular_ = false;
    std::int64_t position_ = 0;
    std::int64_t size_ = 0;
    std::exception_ptr failure_;
    IoContextPtr context_;
};

}  // namespace media
}  // namespace harnox
