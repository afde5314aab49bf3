// A regular file mapped read-only whole, so that frames can be read where
// they lie instead of copied out, and kept safe to read while the file
// shrinks under the mapping.
//
// A page of the mapping that the file no longer reaches raises SIGBUS on its
// first touch. Jumping out of the handler would leave the filter that
// touched it (the module's code, holding its own state and locks) half way,
// so the handler does not jump: it maps zero pages over the mapping from the
// faulting page to its end, notes the first byte it replaced, and returns;
// the touch then reads zeros and the filter finishes its frame. Whoever
// reads through the mapping checks Present() afterwards: a frame whose bytes
// do not all lie below it was cut short, whatever its samples came out as.
// The handler is the one piece of process-wide state: one mapping at a time
// is guarded, and a second MappedFile while one lives is not Valid().
#pragma once

#include <cstddef>
#include <cstdint>

namespace harnox {
namespace cli {

class MappedFile {
public:
    // Maps fd's file as it is now. Not Valid() when it cannot: not a regular
    // file, empty, the mapping failed, or another MappedFile is guarded.
    explicit MappedFile(int fd);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    bool Valid() const { return data_ != nullptr; }
    const std::uint8_t* Data() const { return data_; }
    // The bytes mapped: the file's size when it was mapped.
    std::uint64_t Size() const { return size_; }
    // The bytes from the start that are still the file's: its size now,
    // capped at the mapping and lowered to the first byte that a touch
    // found gone. Never grows again once a touch found bytes gone.
    std::uint64_t Present() const;
    // Touches the pages of the bytes in [from, to) that lie below Present(),
    // so that they are mapped before a reader needs them. A file that
    // shrinks meanwhile reads zeros here, as anywhere in the mapping.
    void Touch(std::uint64_t from, std::uint64_t to) const;

private:
    int fd_;
    const std::uint8_t* data_ = nullptr;
    std::uint64_t size_ = 0;
    std::size_t mappedBytes_ = 0;  // size_ rounded up to whole pages
};

}  // namespace cli
}  // namespace harnox
