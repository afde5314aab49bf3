#include "cli/file_window.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "cli/byte_stream.h"

namespace harnox {
namespace cli {
namespace {

std::uint64_t PageSize() {
    static const std::uint64_t size = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

std::uint64_t PageFloor(std::uint64_t position) { return position / PageSize() * PageSize(); }

}  // namespace

std::shared_ptr<FileWindow> FileWindow::Map(int fd, std::uint64_t offset, std::uint64_t end) {
    if (end <= offset || offset % PageSize() != 0) return nullptr;
    const std::uint64_t length = end - offset;
    if (length > SIZE_MAX || offset > static_cast<std::uint64_t>(INT64_MAX)) return nullptr;
    void* base = ::mmap(nullptr, static_cast<std::size_t>(length), PROT_READ, MAP_SHARED, fd,
                        static_cast<off_t>(offset));
    if (base == MAP_FAILED) return nullptr;
    // Read in order, once: ask for read-ahead and no second chance in memory.
    ::madvise(base, static_cast<std::size_t>(length), MADV_SEQUENTIAL);
    return std::shared_ptr<FileWindow>(
        new FileWindow(static_cast<const std::uint8_t*>(base), offset, end));
}

FileWindow::~FileWindow() {
    ::munmap(const_cast<std::uint8_t*>(base_), static_cast<std::size_t>(end_ - begin_));
}

FileWindow::Populated FileWindow::Populate(std::uint64_t from, std::uint64_t to) {
    const std::uint64_t first = PageFloor(from);
    if (to <= first) return Populated::Yes;
    void* start = const_cast<std::uint8_t*>(At(first));
    const auto length = static_cast<std::size_t>(to - first);
    for (;;) {
        if (::madvise(start, length, MADV_POPULATE_READ) == 0) return Populated::Yes;
        switch (errno) {
            case EINTR:
            case EAGAIN:
                continue;
            case EFAULT:
                return Populated::BeyondFile;
            case EINVAL:
                // A kernel older than 5.14: ask for read-ahead instead; the
                // pages then fault in where they are read.
                ::madvise(start, length, MADV_WILLNEED);
                return Populated::Yes;
            default:
                throw IoError(std::string("mapping the input failed: ") + std::strerror(errno));
        }
    }
}

void FileWindow::Hold(std::uint64_t from, std::uint64_t to) {
    std::lock_guard<std::mutex> lock(mutex_);
    held_.insert(from);
    if (to > heldEnd_) heldEnd_ = to;
}

void FileWindow::Release(std::uint64_t from) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = held_.find(from);
    if (found != held_.end()) held_.erase(found);
    // The page that holds the first byte still needed stays.
    const std::uint64_t needed = held_.empty() ? heldEnd_ : *held_.begin();
    const std::uint64_t drop = PageFloor(needed);
    if (drop <= dropped_) return;
    // Dropping page table entries of a file mapping leaves the page cache
    // alone; should anything read there again, it faults the pages back in.
    ::madvise(const_cast<std::uint8_t*>(At(dropped_)), static_cast<std::size_t>(drop - dropped_),
              MADV_DONTNEED);
    dropped_ = drop;
}

}  // namespace cli
}  // namespace harnox
