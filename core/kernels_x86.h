// The x86 line kernels. Each lives in a file compiled for its instruction
// set; call one only when SupportedKernels() lists it.
#pragma once

#include <cstdint>

namespace harnox {

void FilterLinesSse41(std::uint8_t* dst, std::int32_t dstStep, std::int32_t dstLineStep,
                      const std::uint8_t* src, std::int32_t srcStep, std::int32_t srcLineStep,
                      std::int32_t lineLength, std::int32_t lineCount, std::int32_t span,
                      std::int32_t tol);

void FilterLinesAvx2(std::uint8_t* dst, std::int32_t dstStep, std::int32_t dstLineStep,
                     const std::uint8_t* src, std::int32_t srcStep, std::int32_t srcLineStep,
                     std::int32_t lineLength, std::int32_t lineCount, std::int32_t span,
                     std::int32_t tol);

void FilterLinesAvx512(std::uint8_t* dst, std::int32_t dstStep, std::int32_t dstLineStep,
                       const std::uint8_t* src, std::int32_t srcStep, std::int32_t srcLineStep,
                       std::int32_t lineLength, std::int32_t lineCount, std::int32_t span,
                       std::int32_t tol);

}  // namespace harnox
