// One channel of a frame through the line pass: down the columns into scratch,
// then along the rows of scratch into the destination.
#pragma once

#include <cstdint>

#include "core/filter_lines.h"

namespace harnox {

// Sample (i, j) of the channel is base[i * pitch + j * sampleStep] on either
// side. scratch must hold width * height bytes; only the channel's samples of
// the destination are written. The destination may be the source itself: the
// source is read only by the first pass.
void FilterChannel(std::uint8_t* scratch, const std::uint8_t* srcBase, std::int32_t srcPitch,
                   std::uint8_t* dstBase, std::int32_t dstPitch, std::int32_t sampleStep,
                   std::int32_t width, std::int32_t height, std::int32_t span, std::int32_t tol,
                   FilterLinesFn kernel = BestKernel());

// Copies one interleaved channel sample by sample, leaving every other byte:
// the best copyChannel of core/conversions.h.
void CopyChannel(const std::uint8_t* srcBase, std::int32_t srcPitch, std::uint8_t* dstBase,
                 std::int32_t dstPitch, std::int32_t sampleStep, std::int32_t width,
                 std::int32_t height);

}  // namespace harnox
