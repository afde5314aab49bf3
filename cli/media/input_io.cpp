/*
 * Wraps the command's input as a custom FFmpeg AVIOContext. The constructor checks with fstat
 * whether the descriptor is a regular file, and only then installs the Seek callback and marks the
 * context seekable. Read serves a regular file with pread at position_, which Seek moves, and
 * anything else through the ByteReader. A failure inside a callback is kept in failure_ and
 * reaches FFmpeg only as AVERROR_EXIT, so the caller calls RethrowFailure after each FFmpeg call
 * that may read.
 */
#include "cli/media/input_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace harnox {
namespace media {
namespace {

constexpr int kBufferBytes = 64 * 1024;

}  // namespace

InputIo::InputIo(int fd, cli::ByteReader* bytes) : fd_(fd), bytes_(bytes) {
    struct stat status;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        regular_ = true;
        size_ = status.st_size;
    }
    // av_malloc is used because the context takes the buffer over; until avio_alloc_context
    // succeeds it is still ours, hence the av_free below.
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferBytes));
    if (!buffer) throw std::bad_alloc();
    context_.reset(avio_alloc_context(buffer, kBufferBytes, 0, this, &InputIo::Read, nullptr,
                                      regular_ ? &InputIo::Seek : nullptr));
    if (!context_) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    context_->seekable = regular_ ? AVIO_SEEKABLE_NORMAL : 0;
}

void InputIo::RethrowFailure() {
    if (!failure_) return;
    std::exception_ptr failure = failure_;
    failure_ = nullptr;
    std::rethrow_exception(failure);
}

int InputIo::Read(void* opaque, std::uint8_t* buffer, int size) {
    auto* self = static_cast<InputIo*>(opaque);
    if (self->regular_) {
        for (;;) {
            // pread leaves the descriptor's offset alone, so position_ alone says where the
            // demuxer reads; a read cut short by a signal is retried.
            ssize_t got = ::pread(self->fd_, buffer, static_cast<std::size_t>(size), self->position_);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) {
                self->failure_ = std::make_exception_ptr(cli::IoError(std::strerror(errno)));
                return AVERROR_EXIT;
            }
            if (got == 0) return AVERROR_EOF;
            self->position_ += got;
            return static_cast<int>(got);
        }
    }
    // For a pipe, position_ only counts the bytes read, since no Seek callback is installed.
    try {
        const std::size_t got = self->bytes_->ReadRows(
            cli::MutableRows{buffer, size, static_cast<std::size_t>(size), 1});
        if (got == 0) return AVERROR_EOF;
        self->position_ += static_cast<std::int64_t>(got);
        return static_cast<int>(got);
    } catch (...) {
        // Exceptions cannot cross FFmpeg's C frames; this one waits for the caller.
        self->failure_ = std::current_exception();
        return AVERROR_EXIT;
    }
}

std::int64_t InputIo::Seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<InputIo*>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE:
            return self->size_;
        case SEEK_SET:
            break;
        case SEEK_CUR:
            offset += self->position_;
            break;
        // For example, SEEK_END with offset -8 on a 1000-byte file gives 992; a negative result is
        // refused, while a position past the end is kept and the next pread returns 0, which Read
        // reports as AVERROR_EOF.
        case SEEK_END:
            offset += self->size_;
            break;
        default:
            return AVERROR(EINVAL);
    }
    if (offset < 0) return AVERROR(EINVAL);
    self->position_ = offset;
    return offset;
}

}  // namespace media
}  // namespace harnox
