#include "cli/streams/mapped_file.h"

#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace harnox {
namespace cli {
namespace {

// What the SIGBUS handler needs, and only that: the guarded mapping's range,
// the first byte replaced, and the disposition to hand other faults to.
// Atomics without locks, as a handler may read them at any moment.
struct Guard {
    std::atomic<bool> taken{false};
    std::atomic<std::uintptr_t> base{0};
    std::atomic<std::size_t> bytes{0};
    std::atomic<std::uint64_t> firstGone{UINT64_MAX};
    std::size_t page = 4096;
    struct sigaction previous = {};
};
static_assert(std::atomic<std::uintptr_t>::is_always_lock_free &&
                  std::atomic<std::uint64_t>::is_always_lock_free,
              "the handler reads these atomics");

Guard& TheGuard() {
    static Guard guard;
    return guard;
}

void OnBusError(int signal, siginfo_t* info, void* /*context*/) {
    Guard& g = TheGuard();
    const auto address = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const std::uintptr_t base = g.base.load();
    const std::size_t bytes = g.bytes.load();
    if (base != 0 && address >= base && address - base < bytes) {
        const std::uintptr_t from = address / g.page * g.page;
        // mmap is a plain system call on this platform, safe in a handler.
        void* zeros = ::mmap(reinterpret_cast<void*>(from), base + bytes - from, PROT_READ,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
        if (zeros != MAP_FAILED) {
            std::uint64_t gone = from - base;
            std::uint64_t seen = g.firstGone.load();
            while (gone < seen && !g.firstGone.compare_exchange_weak(seen, gone)) {
            }
            return;  // the touch runs again and reads zeros
        }
    }
    // Not ours: the fault runs again under what was there before us.
    ::sigaction(signal, &g.previous, nullptr);
}

}  // namespace

MappedFile::MappedFile(int fd) : fd_(fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return;
    Guard& g = TheGuard();
    if (g.taken.exchange(true)) return;
    const long page = ::sysconf(_SC_PAGESIZE);
    g.page = page > 0 ? static_cast<std::size_t>(page) : 4096;
    const auto size = static_cast<std::uint64_t>(st.st_size);
    const std::size_t mapped = static_cast<std::size_t>((size + g.page - 1) / g.page * g.page);
    void* data = ::mmap(nullptr, mapped, PROT_READ, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) {
        g.taken = false;
        return;
    }
    g.firstGone = UINT64_MAX;
    g.bytes = mapped;
    g.base = reinterpret_cast<std::uintptr_t>(data);
    struct sigaction action = {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGBUS, &action, &g.previous) != 0) {
        g.base = 0;
        ::munmap(data, mapped);
        g.taken = false;
        return;
    }
    data_ = static_cast<const std::uint8_t*>(data);
    size_ = size;
    mappedBytes_ = mapped;
}

MappedFile::~MappedFile() {
    if (!data_) return;
    Guard& g = TheGuard();
    ::sigaction(SIGBUS, &g.previous, nullptr);
    g.base = 0;
    g.bytes = 0;
    ::munmap(const_cast<std::uint8_t*>(data_), mappedBytes_);
    g.taken = false;
}

std::uint64_t MappedFile::Present() const {
    struct stat st;
    std::uint64_t present = size_;
    if (::fstat(fd_, &st) != 0 || st.st_size < 0) return 0;
    present = std::min(present, static_cast<std::uint64_t>(st.st_size));
    return std::min(present, TheGuard().firstGone.load());
}

void MappedFile::Touch(std::uint64_t from, std::uint64_t to) const {
    to = std::min(to, Present());
    if (from >= to) return;
    // A byte a page: the page faults are what costs a reader most, and
    // each fault maps the pages around it as well. Reading every cache line
    // too saved a reader little more for much more time here.
    const std::uint64_t page = TheGuard().page;
    unsigned sum = 0;
    for (std::uint64_t at = from; at < to; at = (at / page + 1) * page) sum += data_[at];
    // The loads are what is wanted; the compiler must not drop them.
    asm volatile("" : : "r"(sum));
}

}  // namespace cli
}  // namespace harnox
