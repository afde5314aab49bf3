#include "stream_test_util.h"

#include <unistd.h>

#include <stdexcept>

namespace harnox {
namespace cli {
namespace test {

TestFrame::TestFrame(PixelFormat format, int width, int height) : height_(height) {
    int bytesPerPixel = format == PixelFormat::RGB32   ? 4
                        : format == PixelFormat::RGB24 ? 3
                        : format == PixelFormat::YUY2  ? 2
                                                       : 1;
    rowBytes_ = width * bytesPerPixel;
    pitch_ = rowBytes_ + 5;
    std::size_t size = static_cast<std::size_t>(pitch_) * height;
    if (format == PixelFormat::YV12 || format == PixelFormat::I420) {
        chromaPitch_ = width / 2 + 3;
        std::size_t plane = static_cast<std::size_t>(chromaPitch_) * (height / 2);
        // YV12 keeps V before U, I420 U before V.
        std::size_t first = size, second = size + plane;
        uOffset_ = format == PixelFormat::YV12 ? second : first;
        vOffset_ = format == PixelFormat::YV12 ? first : second;
        size += 2 * plane;
    }
    memory_.assign(size, kPadding);
}

FrameIn TestFrame::In() {
    FrameIn frame;
    frame.planes[0] = {memory_.data(), pitch_};
    if (chromaPitch_ != 0) {
        frame.planes[1] = {memory_.data() + uOffset_, chromaPitch_};
        frame.planes[2] = {memory_.data() + vOffset_, chromaPitch_};
    }
    return frame;
}

FrameOut TestFrame::Out() const {
    FrameIn in = const_cast<TestFrame*>(this)->In();
    FrameOut out;
    for (int p = 0; p < FrameIn::kMaxPlanes; ++p) out.planes[p] = {in.planes[p].data, in.planes[p].pitch};
    return out;
}

bool TestFrame::PaddingIntact() const {
    auto intact = [&](std::size_t begin, std::ptrdiff_t pitch, int rowBytes, int rows) {
        for (int r = 0; r < rows; ++r) {
            for (std::ptrdiff_t i = rowBytes; i < pitch; ++i) {
                if (memory_[begin + r * pitch + i] != kPadding) return false;
            }
        }
        return true;
    };
    bool ok = intact(0, pitch_, rowBytes_, height_);
    if (chromaPitch_ != 0) {
        ok = ok && intact(uOffset_, chromaPitch_, rowBytes_ / 2, height_ / 2) &&
             intact(vOffset_, chromaPitch_, rowBytes_ / 2, height_ / 2);
    }
    return ok;
}

bool ReadWhole(FrameReader& reader, const FrameIn& frame) {
    std::vector<std::uint8_t> staging(reader.StagingBytes());
    ReadSlot slot;
    slot.frame = frame;
    slot.staging = staging.data();
    if (frame.properties) slot.properties = *frame.properties;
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
    writer.Stage(slot);
    writer.Emit(slot);
}

TempFile::TempFile() : file_(std::tmpfile()) {
    if (!file_) throw std::runtime_error("tmpfile failed");
}

TempFile::TempFile(const std::string& contents) : TempFile() {
    if (::write(Fd(), contents.data(), contents.size()) != static_cast<ssize_t>(contents.size()) ||
        ::lseek(Fd(), 0, SEEK_SET) != 0) {
        throw std::runtime_error("temporary file write failed");
    }
}

TempFile::~TempFile() { std::fclose(file_); }

int TempFile::Fd() const { return fileno(file_); }

std::string TempFile::Contents() const {
    std::string contents;
    char chunk[65536];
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
    const bool whole =
        ::write(fds[1], contents.data(), contents.size()) == static_cast<ssize_t>(contents.size());
    ::close(fds[1]);
    if (!whole) throw std::runtime_error("the contents do not fit the pipe");
}

FilledPipe::~FilledPipe() { ::close(readEnd_); }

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
