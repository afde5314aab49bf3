#include "cli/streams/byte_stream.h"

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

// Vectors per readv or writev, kept on the stack: no allocation per frame.
constexpr int kMaxVectors = IOV_MAX < 256 ? IOV_MAX : 256;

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

// A place in a plane's rows, from which the rest is handed out as vectors:
// one per run of rows that touch in memory.
template <typename Byte>
class RowCursor {
public:
    RowCursor(const PlaneRows<Byte>& rows, std::size_t skip) : rows_(rows) { Advance(skip); }

    bool Done() const { return rows_.rowBytes == 0 || row_ >= rows_.rows; }

    // Fills up to capacity vectors with what is left; returns how many.
    int Fill(iovec* vectors, int capacity) const {
        int count = 0;
        for (std::size_t r = row_, offset = offset_; r < rows_.rows && rows_.rowBytes > 0;
             ++r, offset = 0) {
            auto* start = const_cast<std::uint8_t*>(rows_.Row(r)) + offset;
            const std::size_t length = rows_.rowBytes - offset;
            if (count > 0) {
                iovec& last = vectors[count - 1];
                if (static_cast<std::uint8_t*>(last.iov_base) + last.iov_len == start) {
                    last.iov_len += length;
                    continue;
                }
            }
            if (count == capacity) break;
            vectors[count++] = {start, length};
        }
        return count;
    }

    void Advance(std::size_t bytes) {
        if (rows_.rowBytes == 0) return;
        bytes += offset_;
        row_ += bytes / rows_.rowBytes;
        offset_ = bytes % rows_.rowBytes;
    }

private:
    PlaneRows<Byte> rows_;
    std::size_t row_ = 0;
    std::size_t offset_ = 0;
};

// Fills rows from their byte skip on, a vector per run of rows that touch,
// through read(vectors, count, bytes stored so far), which returns the bytes
// it stored and 0 at the end. Returns the bytes stored.
template <typename Read>
std::size_t FillRows(const MutableRows& rows, std::size_t skip, const Read& read) {
    RowCursor<std::uint8_t> cursor(rows, skip);
    iovec vectors[kMaxVectors];
    std::size_t done = 0;
    while (!cursor.Done()) {
        const std::size_t got = read(vectors, cursor.Fill(vectors, kMaxVectors), done);
        if (got == 0) break;
        done += got;
        cursor.Advance(got);
    }
    return done;
}

// Writes what is left of lead, then the rows. Adds every byte that reaches
// the file to *delivered, also when a later write fails.
void WriteLeadAndRows(int fd, const std::uint8_t* lead, std::size_t leadBytes,
                      const ConstRows& rows, std::uint64_t* delivered) {
    RowCursor<const std::uint8_t> cursor(rows, 0);
    iovec vectors[kMaxVectors];
    while (leadBytes > 0 || !cursor.Done()) {
        int count = 0;
        if (leadBytes > 0) vectors[count++] = {const_cast<std::uint8_t*>(lead), leadBytes};
        count += cursor.Fill(vectors + count, kMaxVectors - count);
        ssize_t written = ::writev(fd, vectors, count);
        if (written < 0) {
            if (errno == EINTR) continue;
            if (WouldBlock(errno)) {
                WaitUntilWritable(fd);
                continue;
            }
            ThrowErrno("write failed");
        }
        *delivered += static_cast<std::uint64_t>(written);
        const std::size_t fromLead = std::min(static_cast<std::size_t>(written), leadBytes);
        lead += fromLead;
        leadBytes -= fromLead;
        cursor.Advance(static_cast<std::size_t>(written) - fromLead);
    }
}

}  // namespace

ByteReader::ByteReader(int fd, std::size_t bufferBytes) : fd_(fd), buffer_(bufferBytes) {
    struct stat status;
    regularFile_ = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    if (!regularFile_) return;
    openedSize_ = static_cast<std::uint64_t>(status.st_size);
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at > 0) origin_ = static_cast<std::uint64_t>(at);
}

void ByteReader::WaitForInput(bool wouldBlock) const {
    if (regularFile_ || (cancelFd_ < 0 && !wouldBlock)) return;
    pollfd fds[2] = {{fd_, POLLIN, 0}, {cancelFd_, POLLIN, 0}};
    const nfds_t count = cancelFd_ < 0 ? 1 : 2;
    while (::poll(fds, count, -1) < 0) {
        if (errno != EINTR) ThrowErrno("poll failed");
    }
    if (count == 2 && fds[1].revents != 0) throw ReadCancelled();
}

std::size_t ByteReader::ReadSome(const iovec* vectors, int count) {
    bool blocked = false;
    for (;;) {
        WaitForInput(blocked);
        const ssize_t got = ::readv(fd_, vectors, count);
        blocked = got < 0 && WouldBlock(errno);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR && !blocked) ThrowErrno("read failed");
    }
}

bool ByteReader::Refill() {
    if (begin_ < end_) return true;
    if (eof_) return false;
    begin_ = end_ = 0;
    // After samples skipped, a frame's header comes next, and the samples
    // after it are read by position: read little more than a header.
    constexpr std::size_t kHeaderRead = 4096;
    const iovec whole{buffer_.data(),
                      afterSkip_ ? std::min(buffer_.size(), kHeaderRead) : buffer_.size()};
    afterSkip_ = false;
    end_ = ReadSome(&whole, 1);
    eof_ = end_ == 0;
    return !eof_;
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
        const std::size_t available = end_ - begin_;
        const void* newline = std::memchr(start, '\n', available);
        std::size_t take = newline ? static_cast<const std::uint8_t*>(newline) - start : available;
        const bool tooLong = line.size() + take > maxBytes;
        if (tooLong) take = maxBytes - line.size();
        line.append(reinterpret_cast<const char*>(start), take);
        // The newline is consumed with the line, but not stored.
        const std::size_t consumed = take + (newline && !tooLong ? 1 : 0);
        begin_ += consumed;
        consumed_ += consumed;
        if (tooLong) return false;
        if (newline) return true;
    }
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
        if (take < rows.rowBytes) break;
    }
    if (done < total && !eof_) {
        const std::size_t got = FillRows(rows, done, [this](const iovec* vectors, int count,
                                                            std::size_t) {
            return ReadSome(vectors, count);
        });
        eof_ = done + got < total;
        done += got;
    }
    consumed_ += done;
    return done;
}

void ByteReader::Skip(std::uint64_t bytes) {
    // What the buffer holds goes first; the file's offset moves past the rest.
    const auto buffered = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, end_ - begin_));
    begin_ += buffered;
    if (bytes > buffered && ::lseek(fd_, static_cast<off_t>(bytes - buffered), SEEK_CUR) < 0)
        ThrowErrno("seek failed");
    consumed_ += bytes;
    afterSkip_ = true;
}

std::size_t ReadRowsAt(int fd, const MutableRows& rows, std::uint64_t offset) {
    return FillRows(rows, 0, [fd, offset](const iovec* vectors, int count, std::size_t done) {
        for (;;) {
            const ssize_t got = ::preadv(fd, vectors, count, static_cast<off_t>(offset + done));
            if (got >= 0) return static_cast<std::size_t>(got);
            if (errno != EINTR) ThrowErrno("read failed");
        }
    });
}

ByteWriter::ByteWriter(int fd, std::size_t bufferBytes) : fd_(fd), buffer_(bufferBytes) {}

void ByteWriter::Write(const void* data, std::size_t bytes) {
    if (used_ + bytes <= buffer_.size()) {
        std::memcpy(buffer_.data() + used_, data, bytes);
        used_ += bytes;
        return;
    }
    const std::size_t buffered = used_;
    used_ = 0;  // whatever happens, these bytes leave the buffer
    WriteLeadAndRows(fd_, buffer_.data(), buffered,
                     {static_cast<const std::uint8_t*>(data), 0, bytes, 1}, &delivered_);
}

void ByteWriter::WriteRows(const ConstRows& rows) {
    // Rows are gathered into the buffer only when they are few bytes: a
    // plane of any size goes out from its own memory, together with what the
    // buffer holds, since copying it first costs as much as writing it.
    constexpr std::size_t kGatheredBytes = 64 * 1024;
    const std::size_t total = rows.Bytes();
    if (total <= kGatheredBytes && used_ + total <= buffer_.size() / 2) {
        for (std::size_t r = 0; r < rows.rows; ++r) Write(rows.Row(r), rows.rowBytes);
        return;
    }
    const std::size_t buffered = used_;
    used_ = 0;
    WriteLeadAndRows(fd_, buffer_.data(), buffered, rows, &delivered_);
}

std::uint8_t* ByteWriter::Reserve(std::size_t bytes) {
    if (used_ + bytes > buffer_.size()) Flush();
    return buffer_.data() + used_;
}

void ByteWriter::Flush() {
    if (used_ == 0) return;
    const std::size_t buffered = used_;
    used_ = 0;
    WriteLeadAndRows(fd_, buffer_.data(), buffered, ConstRows{}, &delivered_);
}

}  // namespace cli
}  // namespace harnox
