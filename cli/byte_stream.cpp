/*
 * Buffered reading and writing on a file descriptor, built on poll, read, readv and writev.
 * ByteReader keeps a window [begin_, end_) of its buffer that Refill fills only once it is empty;
 * Peek, Get and ReadLine draw from that window, and ReadRows drains it before reading the rest of
 * the rows straight into their memory with readv. ByteWriter gathers small writes in its buffer,
 * and when the buffer would overflow it sends the buffer and the new bytes together in one writev.
 * Both retry on EINTR, wait in poll on EAGAIN and throw IoError on any other error; the reader
 * also throws ReadCancelled once cancelFd_ becomes readable.
 */
#include "cli/byte_stream.h"

#include <poll.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace harnox {
namespace cli {
namespace {

// readv and writev accept at most IOV_MAX vectors, so each call passes at most this many and the
// callers loop.
constexpr std::size_t kMaxVectors = IOV_MAX < 1024 ? IOV_MAX : 1024;

[[noreturn]] void ThrowErrno(const char* what) {
    throw IoError(std::string(what) + ": " + std::strerror(errno));
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// A descriptor that a parent process handed over in non-blocking mode makes
// reads and writes fail with EAGAIN instead of waiting: wait here instead.
void WaitUntilWritable(int fd) {
    pollfd target{fd, POLLOUT, 0};
    while (::poll(&target, 1, -1) < 0) {
        if (errno != EINTR) ThrowErrno("poll failed");
    }
}

// One vector per run of rows that touch in memory, starting skip bytes in.
template <typename Byte>
std::vector<iovec> RowVectors(const PlaneRows<Byte>& rows, std::size_t skip) {
    std::vector<iovec> vectors;
    for (std::size_t r = 0; r < rows.rows; ++r) {
        std::size_t offset = 0;
        // Whole rows that lie inside skip are passed over, and the row where skip ends starts at
        // that offset. For example, with rowBytes 100 and skip 250, rows 0 and 1 are skipped and
        // row 2 starts 50 bytes in.
        if (skip >= rows.rowBytes) {
            skip -= rows.rowBytes;
            continue;
        }
        offset = skip;
        skip = 0;
        auto* start = const_cast<std::uint8_t*>(rows.Row(r)) + offset;
        std::size_t length = rows.rowBytes - offset;
        // A row that starts where the last vector ends extends that vector, so rows whose pitch
        // equals rowBytes become one vector.
        if (!vectors.empty()) {
            iovec& last = vectors.back();
            if (static_cast<std::uint8_t*>(last.iov_base) + last.iov_len == start) {
                last.iov_len += length;
                continue;
            }
        }
        vectors.push_back({start, length});
    }
    return vectors;
}

// Drops the first bytes from the vectors, which were handled already.
std::size_t Advance(std::vector<iovec>& vectors, std::size_t index, std::size_t bytes) {
    // For example, vectors of 100 and 100 bytes with bytes 150 return index 1, with that vector
    // moved 50 bytes on and 50 bytes long.
    while (bytes > 0 && index < vectors.size()) {
        if (bytes >= vectors[index].iov_len) {
            bytes -= vectors[index].iov_len;
            ++index;
        } else {
            vectors[index].iov_base = static_cast<std::uint8_t*>(vectors[index].iov_base) + bytes;
            vectors[index].iov_len -= bytes;
            bytes = 0;
        }
    }
    while (index < vectors.size() && vectors[index].iov_len == 0) ++index;
    return index;
}

// Adds every byte that reaches the file to *delivered, also when a later
// write fails.
void WriteVectors(int fd, std::vector<iovec>& vectors, std::uint64_t* delivered) {
    // A zero advance only steps past leading empty vectors, such as an empty buffer placed in
    // front.
    std::size_t index = Advance(vectors, 0, 0);
    while (index < vectors.size()) {
        int count = static_cast<int>(std::min(kMaxVectors, vectors.size() - index));
        ssize_t written = ::writev(fd, &vectors[index], count);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (WouldBlock(errno)) {
                WaitUntilWritable(fd);
                continue;
            }
            ThrowErrno("write failed");
        }
        *delivered += static_cast<std::uint64_t>(written);
        index = Advance(vectors, index, static_cast<std::size_t>(written));
    }
}

}  // namespace

namespace {

bool IsRegularFile(int fd) {
    struct stat status;
    return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

ByteReader::ByteReader(int fd, std::size_t bufferBytes)
    : fd_(fd), regularFile_(IsRegularFile(fd)), buffer_(bufferBytes) {}

void ByteReader::WaitForInput(bool wouldBlock) const {
    // A regular file never blocks, so it is not polled. Without a cancel descriptor, poll runs
    // only after EAGAIN; with one, it runs before every read so that a cancel is noticed.
    if (regularFile_ || (cancelFd_ < 0 && !wouldBlock)) return;
    pollfd fds[2] = {{fd_, POLLIN, 0}, {cancelFd_, POLLIN, 0}};
    const nfds_t count = cancelFd_ < 0 ? 1 : 2;
    while (::poll(fds, count, -1) < 0) {
        if (errno != EINTR) ThrowErrno("poll failed");
    }
    // When the input and the cancel descriptor are both ready, the cancel wins.
    if (count == 2 && fds[1].revents != 0) throw ReadCancelled();
}

bool ByteReader::Refill() {
    if (begin_ < end_) return true;
    if (eof_) return false;
    begin_ = end_ = 0;
    bool blocked = false;
    for (;;) {
        WaitForInput(blocked);
        ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
        // The flag makes the next WaitForInput poll, so a non-blocking descriptor waits instead of
        // spinning on EAGAIN.
        blocked = got < 0 && WouldBlock(errno);
        if (got < 0) {
            if (errno == EINTR || blocked) continue;
            ThrowErrno("read failed");
        }
        if (got == 0) {
            eof_ = true;
            return false;
        }
        end_ = static_cast<std::size_t>(got);
        return true;
    }
}

int ByteReader::Peek() { return Refill() ? buffer_[begin_] : -1; }

int ByteReader::Get() {
    if (!Refill()) return -1;
    ++consumed_;
    return buffer_[begin_++];
}

bool ByteReader::ReadLine(std::string& line, std::size_t maxBytes) {
    line.clear();
    while (Refill()) {
        const std::uint8_t* start = buffer_.data() + begin_;
        std::size_t available = end_ - begin_;
        const void* newline = std::memchr(start, '\n', available);
        std::size_t take = newline ? static_cast<const std::uint8_t*>(newline) - start : available;
        // An overlong line keeps its first maxBytes bytes and returns false; the rest of that line
        // stays unread.
        if (line.size() + take > maxBytes) {
            take = maxBytes - line.size();
            line.append(reinterpret_cast<const char*>(start), take);
            begin_ += take;
            consumed_ += take;
            return false;
        }
        line.append(reinterpret_cast<const char*>(start), take);
        begin_ += take;
        consumed_ += take;
        if (newline) {
            ++begin_;
            ++consumed_;
            return true;
        }
    }
    // At end of input this returns false, and line holds whatever bytes came before it, which may
    // be none.
    return false;
}

std::size_t ByteReader::ReadRows(const MutableRows& rows) {
    const std::size_t total = rows.Bytes();
    std::size_t done = 0;
    // What the buffer holds already goes first, row by row.
    for (std::size_t r = 0; r < rows.rows && begin_ < end_; ++r) {
        std::size_t take = std::min(rows.rowBytes, end_ - begin_);
        std::memcpy(rows.Row(r), buffer_.data() + begin_, take);
        begin_ += take;
        done += take;
        // The buffer ran out partway through a row; done now points into that row, and RowVectors
        // resumes there.
        if (take < rows.rowBytes) break;
    }
    if (done < total && !eof_) {
        std::vector<iovec> vectors = RowVectors(rows, done);
        std::size_t index = 0;
        bool blocked = false;
        while (index < vectors.size()) {
            int count = static_cast<int>(std::min(kMaxVectors, vectors.size() - index));
            WaitForInput(blocked);
            ssize_t got = ::readv(fd_, &vectors[index], count);
            blocked = got < 0 && WouldBlock(errno);
            if (got < 0) {
                if (errno == EINTR || blocked) continue;
                ThrowErrno("read failed");
            }
            // At end of input fewer than total bytes are returned, and the caller must compare the
            // result with the total.
            if (got == 0) {
                eof_ = true;
                break;
            }
            done += static_cast<std::size_t>(got);
            index = Advance(vectors, index, static_cast<std::size_t>(got));
        }
    }
    consumed_ += done;
    return done;
}

ByteWriter::ByteWriter(int fd, std::size_t bufferBytes) : fd_(fd), buffer_(bufferBytes) {}

void ByteWriter::Write(const void* data, std::size_t bytes) {
    if (used_ + bytes <= buffer_.size()) {
        std::memcpy(buffer_.data() + used_, data, bytes);
        used_ += bytes;
        return;
    }
    std::vector<iovec> vectors{{buffer_.data(), used_}, {const_cast<void*>(data), bytes}};
    used_ = 0;  // whatever happens, these bytes leave the buffer
    WriteVectors(fd_, vectors, &delivered_);
}

void ByteWriter::WriteRows(const ConstRows& rows) {
    const std::size_t total = rows.Bytes();
    // Rows are copied into the buffer only when they fit in half of it beside what it holds.
    // Otherwise they go out by writev straight from their own memory, behind the buffered bytes,
    // which keeps the order.
    if (used_ + total <= buffer_.size() / 2) {
        for (std::size_t r = 0; r < rows.rows; ++r) Write(rows.Row(r), rows.rowBytes);
        return;
    }
    std::vector<iovec> vectors = RowVectors(rows, 0);
    vectors.insert(vectors.begin(), iovec{buffer_.data(), used_});
    used_ = 0;
    WriteVectors(fd_, vectors, &delivered_);
}

std::uint8_t* ByteWriter::Reserve(std::size_t bytes) {
    // The returned room is not counted in used_.
    if (used_ + bytes > buffer_.size()) Flush();
    return buffer_.data() + used_;
}

void ByteWriter::Flush() {
    if (used_ == 0) return;
    std::vector<iovec> vectors{{buffer_.data(), used_}};
    // As in Write, the bytes leave the buffer even if the write throws.
    used_ = 0;
    WriteVectors(fd_, vectors, &delivered_);
}

}  // namespace cli
}  // namespace harnox
