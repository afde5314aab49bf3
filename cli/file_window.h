// A read-only mapping of a range of a file, shared by the frames whose
// samples lie in it. The pages behind frames that are done go back to the
// page cache, so a long file keeps only the frames in flight mapped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>

namespace harnox {
namespace cli {

class FileWindow {
public:
    // Maps [offset, end) of fd, where offset is a multiple of the page size
    // and end lies beyond it. Null when the system refuses the mapping.
    static std::shared_ptr<FileWindow> Map(int fd, std::uint64_t offset, std::uint64_t end);
    ~FileWindow();
    FileWindow(const FileWindow&) = delete;
    FileWindow& operator=(const FileWindow&) = delete;

    std::uint64_t Begin() const { return begin_; }
    std::uint64_t End() const { return end_; }
    // The byte at file offset position, which must lie in [Begin, End).
    const std::uint8_t* At(std::uint64_t position) const {
        return base_ + static_cast<std::size_t>(position - begin_);
    }

    enum class Populated { Yes, BeyondFile };
    // Maps the pages of [from, to) now, so that reading them later takes no
    // page fault. BeyondFile: part of the range is no longer backed by the
    // file (it was truncated) or cannot be read; touching it would raise
    // SIGBUS. Throws IoError for other failures.
    Populated Populate(std::uint64_t from, std::uint64_t to);

    // A frame whose bytes start at from and end before to is in use. Frames
    // are held in file order.
    void Hold(std::uint64_t from, std::uint64_t to);
    // The frame held with from is done; every page below the first frame
    // still held is dropped from the mapping.
    void Release(std::uint64_t from);

private:
    FileWindow(const std::uint8_t* base, std::uint64_t begin, std::uint64_t end)
        : base_(base), begin_(begin), end_(end), dropped_(begin) {}

    const std::uint8_t* const base_;
    const std::uint64_t begin_, end_;

    std::mutex mutex_;
    std::multiset<std::uint64_t> held_;
    std::uint64_t heldEnd_ = 0;  // end of the last frame held
    std::uint64_t dropped_;      // pages below it are dropped already
};

}  // namespace cli
}  // namespace harnox
