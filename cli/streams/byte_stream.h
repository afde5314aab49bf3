// Buffered, forward-only byte I/O on a file descriptor (a file or a pipe).
// Headers go through a small buffer; frame rows are moved with readv/writev
// straight between the descriptor and the frame's memory, or, from a regular
// file, with preadv by position, on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct iovec;

namespace harnox {
namespace cli {

// Rows of one plane as they lie in memory. pitch may be negative, which walks
// the rows from the last one in memory to the first.
template <typename Byte>
struct PlaneRows {
    Byte* first = nullptr;
    std::ptrdiff_t pitch = 0;
    std::size_t rowBytes = 0;
    std::size_t rows = 0;

    Byte* Row(std::size_t r) const { return first + static_cast<std::ptrdiff_t>(r) * pitch; }
    std::size_t Bytes() const { return rowBytes * rows; }
};

using MutableRows = PlaneRows<std::uint8_t>;
using ConstRows = PlaneRows<const std::uint8_t>;

// An operating system failure on a descriptor; what() holds strerror's text.
class IoError : public std::exception {
public:
    explicit IoError(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Thrown by a ByteReader whose cancel descriptor became readable.
class ReadCancelled : public IoError {
public:
    ReadCancelled() : IoError("reading was cancelled") {}
};

// Uninitialised bytes: pages of a large buffer are touched only as they
// are used.
class ByteBuffer {
public:
    explicit ByteBuffer(std::size_t bytes) : bytes_(new std::uint8_t[bytes]), size_(bytes) {}
    std::uint8_t* data() { return bytes_.get(); }
    const std::uint8_t* data() const { return bytes_.get(); }
    std::size_t size() const { return size_; }
    std::uint8_t& operator[](std::size_t i) { return bytes_[i]; }

private:
    std::unique_ptr<std::uint8_t[]> bytes_;
    std::size_t size_;
};

class ByteReader {
public:
    explicit ByteReader(int fd, std::size_t bufferBytes = 64 * 1024);
    ByteReader(const ByteReader&) = delete;
    ByteReader& operator=(const ByteReader&) = delete;

    // The next byte without consuming it, or -1 at the end of the stream.
    int Peek();
    // The next byte, or -1 at the end of the stream.
    int Get();
    // Reads up to and including '\n' into line (without the '\n'). Returns
    // false when the stream ends first or the line exceeds maxBytes; line then
    // holds what was read.
    bool ReadLine(std::string& line, std::size_t maxBytes);
    // Fills the rows in order; returns the bytes stored, short only at the end
    // of the stream.
    std::size_t ReadRows(const MutableRows& rows);
    // Of a regular file: consumes bytes without reading them (ReadRowsAt
    // reads them later, and finds out then whether the file holds them).
    void Skip(std::uint64_t bytes);
    // Bytes consumed so far.
    std::uint64_t Position() const { return consumed_; }
    // A regular file: its bytes can be read by position (ReadRowsAt).
    bool RegularFile() const { return regularFile_; }
    // Where in a regular file the next byte to consume lies: the
    // descriptor may have come at a place past the file's start.
    std::uint64_t FileOffset() const { return origin_ + consumed_; }
    // A regular file's size when reading began: where it ends as far as a
    // reader knows. It may grow since, and whatever it holds is read; a
    // read that finds it shorter than this found it cut.
    std::uint64_t OpenedSize() const { return openedSize_; }
    int Fd() const { return fd_; }
    // From now on every read first waits for either the input or cancelFd;
    // cancelFd readable ends the wait with ReadCancelled.
    void SetCancel(int cancelFd) { cancelFd_ = cancelFd; }

private:
    bool Refill();
    // One read into vectors, waiting as WaitForInput says; 0 at the end.
    std::size_t ReadSome(const iovec* vectors, int count);
    // Waits for the input when a cancel descriptor is set, or when the last
    // read would have blocked (a descriptor in non-blocking mode).
    void WaitForInput(bool wouldBlock) const;

    int fd_;
    int cancelFd_ = -1;
    bool regularFile_ = false;  // always readable: no wait needed
    std::uint64_t origin_ = 0;  // a regular file's offset when reading began
    std::uint64_t openedSize_ = 0;
    ByteBuffer buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool eof_ = false;
    bool afterSkip_ = false;  // Skip moved past the buffer's bytes
    std::uint64_t consumed_ = 0;
};

// Fills the rows in order from fd's bytes at offset, a regular file's, with
// preadv: no file position moves, so any thread may read any frame. Returns
// the bytes stored, short only where the file ends.
std::size_t ReadRowsAt(int fd, const MutableRows& rows, std::uint64_t offset);

class ByteWriter {
public:
    explicit ByteWriter(int fd, std::size_t bufferBytes = 1024 * 1024);
    ByteWriter(const ByteWriter&) = delete;
    ByteWriter& operator=(const ByteWriter&) = delete;

    void Write(const void* data, std::size_t bytes);
    void Write(const std::string& text) { Write(text.data(), text.size()); }
    // Writes the rows in order, large blocks straight from their memory.
    void WriteRows(const ConstRows& rows);
    // Room for bytes (at most the buffer's size) to be filled and committed.
    std::uint8_t* Reserve(std::size_t bytes);
    void Commit(std::size_t bytes) { used_ += bytes; }
    std::size_t Capacity() const { return buffer_.size(); }
    void Flush();

    // Bytes taken so far, whether still buffered or already written.
    std::uint64_t Accepted() const { return delivered_ + used_; }
    // Bytes that reached the file, counted also through a failed write.
    std::uint64_t Delivered() const { return delivered_; }

private:
    int fd_;
    ByteBuffer buffer_;
    std::size_t used_ = 0;
    std::uint64_t delivered_ = 0;
};

}  // namespace cli
}  // namespace harnox
