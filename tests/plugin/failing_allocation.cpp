#include "failing_allocation.h"

#include <atomic>
#include <cstddef>
#include <new>

namespace {
std::atomic<bool> failing{false};
std::atomic<int> failures{0};
}  // namespace

namespace harnox {
namespace test {
FailNothrowNew::FailNothrowNew() { failing = true; }
FailNothrowNew::~FailNothrowNew() { failing = false; }
int FailedNothrowNews() { return failures; }
}  // namespace test
}  // namespace harnox

// Defers to the ordinary operator new, so that the memory pairs with the
// ordinary operator delete (and with the sanitizer's bookkeeping).
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (failing) {
        ++failures;
        return nullptr;
    }
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

// Huge allocations must come back as null under the address sanitizer too.
extern "C" __attribute__((used)) const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
