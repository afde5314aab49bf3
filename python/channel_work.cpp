#include "python/channel_work.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <system_error>
#include <thread>

#include "core/line_rule.h"

namespace harnox::python {
namespace {

template <typename Sample>
void CopyChannel(const ChannelGeometryOf<Sample>& c) {
    if (c.srcBase == c.dstBase && c.srcPitch == c.dstPitch) return;
    for (std::int32_t i = 0; i < c.height; ++i) {
        const Sample* s = c.srcBase + static_cast<std::ptrdiff_t>(i) * c.srcPitch;
        Sample* d = c.dstBase + static_cast<std::ptrdiff_t>(i) * c.dstPitch;
        if (c.sampleStep == 1) {
            std::memcpy(d, s, static_cast<std::size_t>(c.width) * sizeof(Sample));
            continue;
        }
        for (std::int32_t j = 0; j < c.width; ++j) {
            const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(j) * c.sampleStep;
            d[at] = s[at];
        }
    }
}

template <typename Sample>
bool IsEmpty(const ChannelGeometryOf<Sample>& c) {
    return c.width <= 0 || c.height <= 0;
}

// Calls work on this thread and on up to threads - 1 more at once, and
// returns when every call has. work takes its share from a common count, so
// the calls on this thread finish the lot even when no other thread starts.
void OnThreads(int threads, const std::function<void()>& work) {
    std::vector<std::thread> helpers;
    for (int t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break;
        }
    }
    work();
    for (std::thread& helper : helpers) helper.join();
}

// Calls each(i) once for every i below count, shared among threads.
void ForEachOnThreads(std::size_t count, int threads,
                      const std::function<void(std::size_t)>& each) {
    std::atomic<std::size_t> next{0};
    const int useful = count < static_cast<std::size_t>(threads) ? static_cast<int>(count) : threads;
    OnThreads(useful, [&] {
        for (std::size_t i = next++; i < count; i = next++) each(i);
    });
}

// Rows first .. end - 1 of a filtered channel; the column pass of rows top ..
// bottom - 1 (those the band's windows reach) goes to scratch at offset.
struct Band {
    std::size_t work;
    std::int32_t first, end;
    LineReach reach;
    std::size_t offset;
};

template <typename Sample>
void RunOnOneThread(const std::vector<ChannelWork<Sample>>& work, LineKernelOf<Sample> kernel) {
    std::size_t most = 0;
    for (const ChannelWork<Sample>& w : work)
        if (w.filtered && !IsEmpty(w.channel))
            most = std::max(most, static_cast<std::size_t>(w.channel.width) *
                                      static_cast<std::size_t>(w.channel.height));
    // Left unset: zeroing it would cost as much as a good part of the pass.
    const std::unique_ptr<Sample[]> scratch(new Sample[most]);
    for (const ChannelWork<Sample>& w : work) {
        if (IsEmpty(w.channel)) continue;
        if (w.filtered)
            FilterChannel(scratch.get(), w.channel, w.window, kernel);
        else
            CopyChannel(w.channel);
    }
}

template <typename Sample>
void RunOnThreads(const std::vector<ChannelWork<Sample>>& work, int threads,
                  LineKernelOf<Sample> kernel) {
    std::vector<Band> bands;
    std::vector<std::size_t> copies;
    std::size_t scratchSize = 0;
    for (std::size_t n = 0; n < work.size(); ++n) {
        const ChannelWork<Sample>& w = work[n];
        if (IsEmpty(w.channel)) continue;
        if (!w.filtered) {
            copies.push_back(n);
            continue;
        }
        const std::int32_t height = w.channel.height, h = WindowHalf(w.window.span);
        // A band much lower than its window would mostly redo its neighbours'
        // column pass.
        const std::int32_t rows =
            std::max(height / threads + (height % threads != 0), w.window.span);
        for (std::int32_t first = 0, end = 0; first < height; first = end) {
            end = height - first > rows ? first + rows : height;
            const LineReach reach = ReachOf(first, end, h, height);
            bands.push_back({n, first, end, reach, scratchSize});
            scratchSize += static_cast<std::size_t>(reach.to - reach.from) *
                           static_cast<std::size_t>(w.channel.width);
        }
    }
    const std::unique_ptr<Sample[]> scratch(new Sample[scratchSize]);

    ForEachOnThreads(bands.size(), threads, [&](std::size_t i) {
        const Band& b = bands[i];
        const ChannelGeometryOf<Sample>& c = work[b.work].channel;
        kernel({{scratch.get() + b.offset, c.width, 1},
                {c.srcBase + static_cast<std::ptrdiff_t>(b.reach.from) * c.srcPitch, c.srcPitch,
                 c.sampleStep},
                b.reach.to - b.reach.from, c.width},
               work[b.work].window);
    });
    ForEachOnThreads(bands.size() + copies.size(), threads, [&](std::size_t i) {
        if (i >= bands.size()) return CopyChannel(work[copies[i - bands.size()]].channel);
        const Band& b = bands[i];
        const ChannelGeometryOf<Sample>& c = work[b.work].channel;
        const Sample* rows = scratch.get() + b.offset +
                             static_cast<std::ptrdiff_t>(b.first - b.reach.from) * c.width;
        kernel({{c.dstBase + static_cast<std::ptrdiff_t>(b.first) * c.dstPitch, c.sampleStep,
                 c.dstPitch},
                {rows, 1, c.width},
                c.width, b.end - b.first},
               work[b.work].window);
    });
}

}  // namespace

template <typename Sample>
void RunChannelWork(const std::vector<ChannelWork<Sample>>& work, int threads,
                    LineKernelOf<Sample> kernel) {
    if (threads <= 1)
        RunOnOneThread(work, kernel);
    else
        RunOnThreads(work, threads, kernel);
}

template void RunChannelWork(const std::vector<ChannelWork<std::uint8_t>>&, int,
                             LineKernelOf<std::uint8_t>);
template void RunChannelWork(const std::vector<ChannelWork<std::uint16_t>>&, int,
                             LineKernelOf<std::uint16_t>);

}  // namespace harnox::python
