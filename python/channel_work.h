// The channels of one call, filtered or copied, on one thread or several.
#pragma once

#include <cstdint>
#include <vector>

#include "core/filter_channel.h"
#include "core/filter_lines.h"

namespace harnox::python {

template <typename Sample>
using LineKernelOf = void (*)(const LineBatchOf<Sample>& lines, LineWindow window);

// One channel of a call: filtered under window, or, when filtered is false,
// copied from source to destination (nothing to do when they are the same).
// No destination may overlap a source but its own channel's, and that only
// as the very same samples.
template <typename Sample>
struct ChannelWork {
    ChannelGeometryOf<Sample> channel;
    LineWindow window;
    bool filtered;
};

// Does every channel's work. One thread filters each channel whole, in the
// strips that suit the cache; more threads share bands of rows of every
// channel, first every band's column pass (which alone reads the sources),
// then every band's row pass, so that a band written in place is never read
// by another. The result is the same for every number of threads.
template <typename Sample>
void RunChannelWork(const std::vector<ChannelWork<Sample>>& work, int threads,
                    LineKernelOf<Sample> kernel);

}  // namespace harnox::python
