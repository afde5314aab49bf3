// A harness's own checks: what breaks one is reported as libFuzzer reports a
// crash, with the input that did it saved.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace harnox::fuzz {

[[noreturn]] inline void Finding(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

}  // namespace harnox::fuzz
