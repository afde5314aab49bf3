// One channel of a frame through the line pass: down the columns into scratch,
// then along the rows of scratch into the destination, a strip of rows at a
// time.
#pragma once

#include <cstdint>

#include "core/filter_lines.h"

namespace harnox {

// One channel of a frame, the same in source and destination: sample (i, j)
// is base[i * pitch + j * sampleStep] on either side, pitches and steps
// counted in samples of the channel's type.
template <typename Sample>
struct ChannelGeometryOf {
    const Sample* srcBase;
    std::int32_t srcPitch;
    Sample* dstBase;
    std::int32_t dstPitch;
    std::int32_t sampleStep;
    std::int32_t width;
    std::int32_t height;
};
using ChannelGeometry = ChannelGeometryOf<std::uint8_t>;
// Samples of 9 to 16 bits (window.bits says how many).
using WideChannelGeometry = ChannelGeometryOf<std::uint16_t>;

// scratch must hold width * height samples; only the channel's samples of the
// destination are written. The destination may be the source itself: the
// source is read only by the first pass.
void FilterChannel(std::uint8_t* scratch, const ChannelGeometry& channel, LineWindow window,
                   FilterLinesFn kernel = BestKernel());

// FilterChannel with the column pass done for stripRows rows at a time, each
// strip's rows then taken along the rows at once, so that the column pass's
// result is read back while it is still in the cache. The output is the same
// for every stripRows >= 1 (an even span takes the whole channel as one
// strip); FilterChannel picks a height that suits the cache.
void FilterChannelInStrips(std::uint8_t* scratch, const ChannelGeometry& channel,
                           LineWindow window, std::int32_t stripRows, FilterLinesFn kernel);

// The same for wide samples.
void FilterChannel(std::uint16_t* scratch, const WideChannelGeometry& channel, LineWindow window,
                   FilterWideLinesFn kernel = BestWideKernel());
void FilterChannelInStrips(std::uint16_t* scratch, const WideChannelGeometry& channel,
                           LineWindow window, std::int32_t stripRows, FilterWideLinesFn kernel);

}  // namespace harnox
