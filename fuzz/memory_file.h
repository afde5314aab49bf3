// The fuzz bytes as a regular file that lives in memory, read from its start:
// the readers take it as they take a file on disk, seeking included.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace harnox::fuzz {

class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) {
        fd_ = ::memfd_create("fuzz-input", MFD_CLOEXEC);
        if (fd_ < 0) std::abort();
        for (std::size_t at = 0; at < size;) {
            ssize_t put = ::write(fd_, data + at, size - at);
            if (put <= 0) std::abort();
            at += static_cast<std::size_t>(put);
        }
        if (::lseek(fd_, 0, SEEK_SET) != 0) std::abort();
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile() { ::close(fd_); }
    int Fd() const { return fd_; }

private:
    int fd_;
};

}  // namespace harnox::fuzz
