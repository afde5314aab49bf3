// The tolerance counts 8-bit steps at every depth: 8-bit samples times four
// at 10 bits meet the same decisions in each line pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "core/filter_lines.h"

namespace harnox {
namespace {

// Kept, a sample stays 4s, whose quarter is s; replaced, it becomes
// floor(4T / span), whose quarter is floor(T / span), the 8-bit mean. So each
// pass's 10-bit result, divided by four, is the 8-bit result exactly when
// every decision is the same. (Across both passes it is not: the column
// pass's means are no longer multiples of four.)
TEST(DepthScalingTest, TenBitTimesFourMakesTheEightBitDecisionsInEachPass) {
    std::mt19937 generator(19);
    std::uniform_int_distribution<int> byte(0, 255);
    for (const WideLineKernel& kernel : SupportedWideKernels()) {
        SCOPED_TRACE(kernel.name);
        for (const int span : {5, 7, 9, 15}) {
            for (int tol = 1; tol <= 10; ++tol) {
                constexpr int kLength = 97, kLines = 9;
                std::vector<std::uint8_t> narrow(kLength * kLines);
                // Smooth runs, so that many samples lie near their window's mean.
                int value = 128;
                for (std::uint8_t& s : narrow) {
                    value = std::min(255, std::max(0, value + byte(generator) % 9 - 4));
                    s = static_cast<std::uint8_t>(byte(generator) < 20 ? byte(generator) : value);
                }
                std::vector<std::uint16_t> wide(narrow.begin(), narrow.end());
                for (std::uint16_t& s : wide) s = static_cast<std::uint16_t>(s * 4);
                std::vector<std::uint8_t> narrowOut(narrow.size());
                std::vector<std::uint16_t> wideOut(wide.size());
                FilterLinesReference({{narrowOut.data(), 1, kLength}, {narrow.data(), 1, kLength},
                                      kLength, kLines},
                                     {span, tol});
                kernel.filterLines({{wideOut.data(), 1, kLength}, {wide.data(), 1, kLength},
                                    kLength, kLines},
                                   {span, tol, 10});
                int replaced = 0;
                for (std::size_t k = 0; k < narrow.size(); ++k) {
                    ASSERT_EQ(wideOut[k] / 4, narrowOut[k]) << "span " << span << " tol " << tol;
                    replaced += wideOut[k] != wide[k];
                }
                EXPECT_GT(replaced, 0);
            }
        }
    }
}

}  // namespace
}  // namespace harnox
