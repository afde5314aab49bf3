/*
 * Serves Y4M 4:2:0 frames whose planes point into a FileWindow mapping of the input file. Open
 * accepts only a Y4M YV12 or I420 stream in a regular file and maps it from the next FRAME line to
 * the file's current size. For each frame, Next rereads the size and widens the mapping when the
 * file grew. It then populates the frame's pages, checks the FRAME line and wraps the samples, and
 * the frame's release hook lets the window drop pages. position_ and frameIndex_ advance only
 * after a frame is wrapped.
 */
#include "cli/mapped_y4m.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "cli/y4m.h"

namespace harnox {
namespace cli {
namespace {

// mmap needs a page-aligned offset: with 4096-byte pages, 10000 becomes 8192.
std::uint64_t PageFloor(std::uint64_t position) {
    const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return position / page * page;
}

// Reads errno when called, so it must follow the failing call directly.
[[noreturn]] void ThrowErrno(const char* what) {
    throw IoError(std::string(what) + ": " + std::strerror(errno));
}

}  // namespace

std::unique_ptr<MappedY4mFrames> MappedY4mFrames::Open(int fd, const StreamInfo& info,
                                                       host::ScriptEnvironment& env,
                                                       const VideoInfo& vi) {
    // Only planar 4:2:0 has the three-plane layout the constructor computes.
    if (info.container != Container::Y4M ||
        (info.format != PixelFormat::YV12 && info.format != PixelFormat::I420)) {
        return nullptr;
    }
    struct stat status;
    // A pipe or device has no size to map up to.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) return nullptr;
    std::unique_ptr<MappedY4mFrames> frames(new MappedY4mFrames(fd, info, env, vi));
    const auto size = static_cast<std::uint64_t>(status.st_size);
    // A system that refuses the mapping leaves the stream to the reader.
    if (size > frames->position_ && !frames->Reach(size)) return nullptr;
    return frames;
}

MappedY4mFrames::MappedY4mFrames(int fd, const StreamInfo& info, host::ScriptEnvironment& env,
                                 const VideoInfo& vi)
    : fd_(fd), env_(env), vi_(vi), position_(info.leadingBytes) {
    // Y4M keeps the planes back to back, Y then Cb then Cr, in both layouts.
    const auto w = static_cast<std::uint64_t>(info.width);
    const auto h = static_cast<std::uint64_t>(info.height);
    // For 640x480: luma 307200, chroma 320*240 = 76800, frameBytes_ 460800, U at 307200 and V at
    // 384000; odd sides round the chroma down.
    const std::uint64_t luma = w * h, chroma = (w / 2) * (h / 2);
    frameBytes_ = luma + 2 * chroma;
    layout_.pitch = static_cast<int>(w);
    layout_.pitchUV = static_cast<int>(w / 2);
    layout_.offsetU = static_cast<int>(luma);
    layout_.offsetV = static_cast<int>(luma + chroma);
}

std::uint64_t MappedY4mFrames::FileSize() const {
    struct stat status;
    if (::fstat(fd_, &status) != 0) ThrowErrno("reading the input's size failed");
    return static_cast<std::uint64_t>(status.st_size);
}

// A wider window starts at the page of the next FRAME line rather than at the old start.
bool MappedY4mFrames::Reach(std::uint64_t end) {
    if (window_ && window_->End() >= end) return true;
    // Frames handed out keep the old window alive through their hooks.
    std::shared_ptr<FileWindow> wider = FileWindow::Map(fd_, PageFloor(position_), end);
    if (!wider) return false;
    window_ = std::move(wider);
    return true;
}

PVideoFrame MappedY4mFrames::Next() {
    std::uint64_t end = FileSize();
    // At or past the file's end an empty PVideoFrame ends the stream.
    if (position_ >= end) return PVideoFrame();
    if (!Reach(end)) ThrowErrno("mapping the input failed");

    // The FRAME line and the samples after it, mapped before anything reads them.
    std::uint64_t wanted = std::min(end, position_ + kMaxY4mLineBytes + 1 + frameBytes_);
    if (window_->Populate(position_, wanted) == FileWindow::Populated::BeyondFile) {
        // The file shrank since its size was read: go by its new size.
        end = std::min(end, FileSize());
        if (position_ >= end) return PVideoFrame();
        wanted = std::min(wanted, end);
        if (window_->Populate(position_, wanted) == FileWindow::Populated::BeyondFile)
            throw IoError("the input file cannot be read where it is mapped");
    }

    const auto* line = reinterpret_cast<const char*>(window_->At(position_));
    // The newline is sought in at most kMaxY4mLineBytes + 1 bytes; without one, the line is cut to
    // kMaxY4mLineBytes and marked unterminated for CheckFrameLine.
    const auto scan = static_cast<std::size_t>(std::min<std::uint64_t>(
        end - position_, kMaxY4mLineBytes + 1));
    const auto* newline = static_cast<const char*>(std::memchr(line, '\n', scan));
    const std::size_t lineBytes =
        newline ? static_cast<std::size_t>(newline - line) : std::min(scan, kMaxY4mLineBytes);
    CheckFrameLine(frameIndex_, std::string(line, lineBytes), newline != nullptr);

    const std::uint64_t from = position_ + lineBytes + 1;
    // A frame cut off by the file's end throws with the bytes present and the bytes needed.
    if (end - from < frameBytes_) throw ShortFrame(frameIndex_, end - from, frameBytes_);
    const std::uint64_t to = from + frameBytes_;

    // The hook owns a copy of the window, so Reach replacing window_ cannot unmap these samples;
    // Hold comes first so either Release finds its entry.
    std::shared_ptr<FileWindow> window = window_;
    window->Hold(from, to);
    PVideoFrame frame;
    try {
        frame = env_.WrapFrame(vi_, window->At(from), static_cast<int>(frameBytes_), layout_,
                               [window, from] { window->Release(from); });
    } catch (...) {
        window->Release(from);
        throw;
    }
    // Advancing last leaves the position on this frame if wrapping threw.
    position_ = to;
    ++frameIndex_;
    return frame;
}

}  // namespace cli
}  // namespace harnox
