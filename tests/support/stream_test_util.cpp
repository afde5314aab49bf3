/*
 * Helpers for the stream readers and writers: a frame with guarded row padding, whole-frame read
 * and write calls, and descriptors over a temporary file or a filled pipe. TestFrame lays its
 * planes one after another in one buffer, with pitches a few bytes wider than the rows, and fills
 * all of it with kPadding so PaddingIntact can find any write past a row. ReadWhole and WriteWhole
 * each make their two calls on one slot with staging sized by the reader or writer. StreamSource
 * hands a test either kind of descriptor.
 */
#include "stream_test_util.h"

#include <unistd.h>

#include <stdexcept>

namespace harnox {
namespace cli {
namespace test {

TestFrame::TestFrame(PixelFormat format, int width, int height) {
    planeCount_ = format.PlaneCount();
    std::size_t size = 0;
    for (int p = 0; p < planeCount_; ++p) {
        rowBytes_[p] = format.RowBytes(format.PlaneWidth(p, static_cast<std::size_t>(width)));
        rows_[p] = format.PlaneHeight(p, static_cast<std::size_t>(height));
        // Each plane gets its own pitch: with 30-byte rows, plane 0 gets 35 and plane 1 gets 34.
        // Code that uses one plane's pitch for another then misplaces rows or writes into padding.
        pitches_[p] = static_cast<std::ptrdiff_t>(rowBytes_[p]) + 5 - p;
        offsets_[p] = size;
        size += static_cast<std::size_t>(pitches_[p]) * rows_[p];
    }
    // Every byte starts as kPadding, sample bytes included, so samples no one wrote also read as
    // kPadding.
    memory_.assign(size, kPadding);
}

FrameIn TestFrame::In() {
    FrameIn frame;
    for (int p = 0; p < planeCount_; ++p) frame.planes[p] = {memory_.data() + offsets_[p], pitches_[p]};
    return frame;
}

FrameOut TestFrame::Out() const {
    FrameOut frame;
    for (int p = 0; p < planeCount_; ++p) frame.planes[p] = {memory_.data() + offsets_[p], pitches_[p]};
    return frame;
}

bool TestFrame::PaddingIntact() const {
    for (int p = 0; p < planeCount_; ++p) {
        for (std::size_t r = 0; r < rows_[p]; ++r) {
            const std::size_t row = offsets_[p] + r * static_cast<std::size_t>(pitches_[p]);
            // Only the bytes from rowBytes up to the pitch are checked in each row; samples may
            // change freely.
            for (std::size_t i = rowBytes_[p]; i < static_cast<std::size_t>(pitches_[p]); ++i) {
                if (memory_[row + i] != kPadding) return false;
            }
        }
    }
    return true;
}

bool ReadWhole(FrameReader& reader, const FrameIn& frame) {
    std::vector<std::uint8_t> staging(reader.StagingBytes());
    ReadSlot slot;
    slot.frame = frame;
    slot.staging = staging.data();
    // Properties are copied into the slot before Take and back after Complete, so the reader
    // starts from the caller's values.
    if (frame.properties) slot.properties = *frame.properties;
    // When Take returns false, Complete is not called and no properties are copied back.
    if (!reader.Take(slot)) return false;
    reader.Complete(slot);
    if (frame.properties) *frame.properties = slot.properties;
    return true;
}

void WriteWhole(FrameWriter& writer, const FrameOut& frame) {
    std::vector<std::uint8_t> staging(writer.StagingBytes());
    WriteSlot slot;
    slot.frame = frame;
    slot.staging = staging.data();
    // Stage runs before Emit on the same slot, and the staging vector lives until both have
    // returned.
    writer.Stage(slot);
    writer.Emit(slot);
}

TempFile::TempFile() : file_(std::tmpfile()) {
    if (!file_) throw std::runtime_error("tmpfile failed");
}

TempFile::TempFile(const std::string& contents) : TempFile() {
    // write leaves the offset at the end of the contents, so it is set back to 0 for readers.
    if (::write(Fd(), contents.data(), contents.size()) != static_cast<ssize_t>(contents.size()) ||
        ::lseek(Fd(), 0, SEEK_SET) != 0) {
        throw std::runtime_error("temporary file write failed");
    }
}

TempFile::~TempFile() { std::fclose(file_); }

// fclose in the destructor closes this descriptor too, so callers must not close it themselves.
int TempFile::Fd() const { return fileno(file_); }

std::string TempFile::Contents() const {
    std::string contents;
    char chunk[65536];
    // pread leaves the descriptor's offset alone, so Contents does not move the position that code
    // under test reads or writes at. Reading stops at the first read that returns 0 or an error.
    for (off_t at = 0;;) {
        ssize_t got = ::pread(Fd(), chunk, sizeof chunk, at);
        if (got <= 0) break;
        contents.append(chunk, static_cast<std::size_t>(got));
        at += got;
    }
    return contents;
}

FilledPipe::FilledPipe(const std::string& contents) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    readEnd_ = fds[0];
    // The write happens before any reader exists. Closing the write end at once makes readers see
    // end of file after the contents.
    const bool whole =
        ::write(fds[1], contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
    ::close(fds[1]);
    if (!whole) throw std::runtime_error("the contents do not fit the pipe");
}

FilledPipe::~FilledPipe() { ::close(readEnd_); }

// Only one of the two members is set, and Fd uses whichever one is.
StreamSource::StreamSource(const std::string& contents, bool pipe) {
    if (pipe) {
        pipe_ = std::make_unique<FilledPipe>(contents);
    } else {
        file_ = std::make_unique<TempFile>(contents);
    }
}

}  // namespace test
}  // namespace cli
}  // namespace harnox
