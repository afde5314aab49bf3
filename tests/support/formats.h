// The five pixel formats that the filter takes, by the names the tests and
// benchmarks print, for tables that run a case on every format.
#pragma once

#include <cstdint>

#include "core/pixel_type.h"

namespace harnox {
namespace test {

struct Format {
    const char* name;
    std::int32_t type;
};

inline constexpr Format kFormats[] = {{"RGB24", pixel::kBGR24}, {"RGB32", pixel::kBGR32},
                                      {"YUY2", pixel::kYUY2},   {"YV12", pixel::kYV12},
                                      {"I420", pixel::kI420}};

}  // namespace test
}  // namespace harnox
