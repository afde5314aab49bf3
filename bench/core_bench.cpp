// Samples per second of FilterChannel and ProcessFrame for every kernel this
// CPU runs, on 1080p and 4K frames of every format, with span 9 and the
// largest span each size allows, next to a memcpy of the same planes.
//
// Names: ProcessFrame/<kernel>/<format>/<size>/span:<n>/<content>,
//        FilterChannel/<kernel>/<format>/<size>/span:<n>/<content> (first channel),
//        Memcpy/<format>/<size>.
// Pick with --benchmark_filter, e.g. 'ProcessFrame/.*/YV12/1080p/span:9/'.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/filter_channel.h"
#include "core/filter_lines.h"
#include "core/process_frame.h"
#include "core_frame.h"
#include "formats.h"

namespace harnox::bench {
namespace {

using test::Content;
using test::Format;
using test::Frame;
using test::kFormats;

struct Size {
    const char* name;
    std::int32_t width, height, largestSpan;  // largest odd span <= min(w, h) / 8
};
constexpr Size kSizes[] = {{"1080p", 1920, 1080, 135}, {"4K", 3840, 2160, 269}};
constexpr Content kContents[] = {Content::kNoise, Content::kSmooth};

const char* Name(Content c) { return c == Content::kNoise ? "noise" : "smooth"; }

void RunProcessFrame(benchmark::State& state, FilterLinesFn kernel, std::int32_t type,
                     Size size, std::int32_t span, Content content) {
    const Frame src(type, size.width, size.height, content);
    Frame dst(type, size.width, size.height, content);
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(size.width) * size.height);
    const Settings settings{span, 2, true, true, true, span, 2, span, 2};
    const RowBlockCopy copy;
    for (auto _ : state) {
        ProcessFrame(settings, size.width, type, scratch.data(), src.Source(), dst.Destination(),
                     copy, kernel);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * src.ChannelSamples());
}

void RunFilterChannel(benchmark::State& state, FilterLinesFn kernel, std::int32_t type,
                      Size size, std::int32_t span, Content content) {
    const Frame src(type, size.width, size.height, content);
    Frame dst(type, size.width, size.height, content);
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(size.width) * size.height);
    for (auto _ : state) {
        FilterChannel(scratch.data(), src.Main(), src.Pitch(), dst.Main(), dst.Pitch(),
                      src.SampleStep(), size.width, size.height, span, 2, kernel);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(size.width) *
                            size.height);
}

// The floor: the same planes, row by row, with no filtering at all.
void RunMemcpy(benchmark::State& state, std::int32_t type, Size size) {
    const Frame src(type, size.width, size.height, Content::kNoise);
    Frame dst(type, size.width, size.height, Content::kNoise);
    const RowBlockCopy copy;
    const SourceView from = src.Source();
    const DestinationView to = dst.Destination();
    const std::int32_t rowBytes = size.width * src.SampleStep();
    for (auto _ : state) {
        copy(to.main, to.pitch, from.main, from.pitch, rowBytes, from.height);
        if (from.chromaPitch != 0) {
            copy(to.u, to.chromaPitch, from.u, from.chromaPitch, from.chromaRowSize, from.chromaHeight);
            copy(to.v, to.chromaPitch, from.v, from.chromaPitch, from.chromaRowSize, from.chromaHeight);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * src.ChannelSamples());
    state.SetBytesProcessed(state.iterations() * src.PixelBytes());
}

void RegisterAll() {
    const std::vector<LineKernel> kernels = SupportedKernels();
    for (const Size& size : kSizes) {
        for (const Format& format : kFormats) {
            const std::string where = std::string(format.name) + "/" + size.name;
            benchmark::RegisterBenchmark(("Memcpy/" + where).c_str(), RunMemcpy, format.type, size)
                ->Unit(benchmark::kMillisecond);
            for (const LineKernel& kernel : kernels)
                for (std::int32_t span : {9, size.largestSpan})
                    for (Content content : kContents) {
                        const std::string tail = std::string(kernel.name) + "/" + where +
                                                 "/span:" + std::to_string(span) + "/" +
                                                 Name(content);
                        benchmark::RegisterBenchmark(("ProcessFrame/" + tail).c_str(),
                                                     RunProcessFrame, kernel.filterLines,
                                                     format.type, size, span, content)
                            ->Unit(benchmark::kMillisecond);
                        benchmark::RegisterBenchmark(("FilterChannel/" + tail).c_str(),
                                                     RunFilterChannel, kernel.filterLines,
                                                     format.type, size, span, content)
                            ->Unit(benchmark::kMillisecond);
                    }
        }
    }
}

// Registered before main so that the library's own main runs them.
[[maybe_unused]] const bool kRegistered = (RegisterAll(), true);

}  // namespace
}  // namespace harnox::bench

BENCHMARK_MAIN();
