// Samples per second of FilterChannel and ProcessFrame for every kernel this
// CPU runs, on 1080p and 4K frames of every format, with span 9 and the
// largest span each size allows, next to a memcpy of the same planes.
//
// Names: ProcessFrame/<kernel>/<format>/<size>/span:<n>/<content>,
//        FilterChannel/<kernel>/<format>/<size>/span:<n>/<content> (first channel),
//        Memcpy/<format>/<size>,
//        WideFilterChannel/<kernel>/<size>/span:<n>/bits:10 (FilterChannel on a
//        plane of 16-bit samples: the noise Y plane scaled to 10 bits),
//        ColumnPass/<kernel>/<size>, RowPass/<kernel>/<size> (the two passes of
//        FilterChannel on a Y plane, span 9, noise), WideColumnPass/...,
//        WideRowPass/... (the same on the Y plane at 10 bits),
//        Convert/<table>/<conversion>/1080p (the conversions of core/conversions.h).
// Pick with --benchmark_filter, e.g. 'ProcessFrame/.*/YV12/1080p/span:9/'.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/conversions.h"
#include "core/filter_channel.h"
#include "core/filter_lines.h"
#include "core/pixel_type.h"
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
    const Settings settings{span, 2, true, true, true, span, 2, span, 2};
    std::vector<std::uint8_t> scratch(ScratchBytes(settings, type, size.width, size.height));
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
        FilterChannel(scratch.data(),
                      {src.Main(), src.Pitch(), dst.Main(), dst.Pitch(), src.SampleStep(),
                       size.width, size.height},
                      {span, 2}, kernel);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(size.width) *
                            size.height);
}

// One of FilterChannel's two passes over a Y plane: down the columns into
// scratch, or along scratch's rows into the destination.
// The Y plane of the noise frame as samples of `bits` bits (8: the bytes
// themselves), w samples a row.
template <class Sample>
std::vector<Sample> NoisePlane(Size size, std::int32_t bits) {
    const Frame frame(pixel::kYV12, size.width, size.height, Content::kNoise);
    const std::int32_t w = size.width, h = size.height;
    std::vector<Sample> plane(static_cast<std::size_t>(w) * h);
    for (std::int32_t i = 0; i < h; ++i)
        for (std::int32_t j = 0; j < w; ++j)
            plane[static_cast<std::size_t>(i) * w + j] = static_cast<Sample>(
                frame.Main()[static_cast<std::ptrdiff_t>(i) * frame.Pitch() + j] << (bits - 8));
    return plane;
}

// One of FilterChannel's two passes over the noise Y plane at `bits`, span 9:
// the pass down the columns, or along the rows of the columns' result.
template <class Sample, class Kernel>
void RunLinePass(benchmark::State& state, Kernel kernel, Size size, bool rows,
                 std::int32_t bits) {
    const std::vector<Sample> src = NoisePlane<Sample>(size, bits);
    std::vector<Sample> dst(src.size()), scratch(src.size());
    const std::int32_t w = size.width, h = size.height, span = 9, tol = 2;
    const LineWindow window{span, tol, bits};
    kernel({{scratch.data(), w, 1}, {src.data(), w, 1}, h, w}, window);
    for (auto _ : state) {
        if (rows)
            kernel({{dst.data(), 1, w}, {scratch.data(), 1, w}, w, h}, window);
        else
            kernel({{scratch.data(), w, 1}, {src.data(), w, 1}, h, w}, window);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w) * h);
}

// FilterChannel on a plane of 16-bit samples: the Y plane of the 8-bit
// benchmark's noise frame scaled to `bits`, so that both make the same
// decisions and differ only in the samples' size.
void RunWideFilterChannel(benchmark::State& state, FilterWideLinesFn kernel, Size size,
                          std::int32_t span, std::int32_t bits) {
    const std::vector<std::uint16_t> src = NoisePlane<std::uint16_t>(size, bits);
    const std::int32_t w = size.width, h = size.height;
    std::vector<std::uint16_t> dst(src.size()), scratch(src.size());
    for (auto _ : state) {
        FilterChannel(scratch.data(), {src.data(), w, dst.data(), w, 1, w, h}, {span, 2, bits},
                      kernel);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(w) * h);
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

// One conversion of a 1080p frame between two buffers of 64-byte aligned
// rows: YUY2 and RGB to and from their planes, RGB byte order into a frame
// turned over.
enum class Conversion {
    kPackYuy2,
    kUnpackYuy2,
    kSwapRgb24,
    kSwapRgb32,
    kSplitRgb24,
    kSplitRgb32,
    kMergeRgb24,
    kMergeRgb32
};
struct ConversionCase {
    const char* name;
    Conversion conversion;
};
constexpr ConversionCase kConversionCases[] = {
    {"PackYuy2", Conversion::kPackYuy2},   {"UnpackYuy2", Conversion::kUnpackYuy2},
    {"SwapRgb24", Conversion::kSwapRgb24}, {"SwapRgb32", Conversion::kSwapRgb32},
    {"SplitRgb24", Conversion::kSplitRgb24},
    {"SplitRgb32", Conversion::kSplitRgb32}, {"MergeRgb24", Conversion::kMergeRgb24},
    {"MergeRgb32", Conversion::kMergeRgb32}};

void RunConversion(benchmark::State& state, Conversions table, Conversion conversion) {
    constexpr std::int32_t width = 1920, height = 1080;
    constexpr std::ptrdiff_t planePitch = width, chromaPitch = width / 2, packedPitch = 4 * width;
    // Room for the largest: 4 bytes a pixel, or three planes; c holds the
    // fourth bytes that a merge keeps.
    std::vector<std::uint8_t> a(static_cast<std::size_t>(packedPitch) * height, 0x5A);
    std::vector<std::uint8_t> b(a.size(), 0xA5);
    std::vector<std::uint8_t> c(a.size(), 0x3C);
    std::uint8_t* y = a.data();
    std::uint8_t* u = y + planePitch * height;
    std::uint8_t* v = u + chromaPitch * height;
    std::uint8_t* second = y + planePitch * height;
    std::uint8_t* third = second + planePitch * height;
    const std::int32_t rgbBpp = conversion == Conversion::kSplitRgb24 ||
                                        conversion == Conversion::kMergeRgb24
                                    ? 3
                                    : 4;
    std::int64_t pixels = std::int64_t{width} * height;
    for (auto _ : state) {
        switch (conversion) {
            case Conversion::kPackYuy2:
                table.packYuy2(y, planePitch, u, v, chromaPitch, b.data(), 2 * width, width, height);
                break;
            case Conversion::kUnpackYuy2:
                table.unpackYuy2(b.data(), 2 * width, y, planePitch, u, v, chromaPitch, width, height);
                break;
            case Conversion::kSwapRgb24:
            case Conversion::kSwapRgb32: {
                const std::int32_t bpp = conversion == Conversion::kSwapRgb24 ? 3 : 4;
                const std::ptrdiff_t pitch = (std::ptrdiff_t{width} * bpp + 63) / 64 * 64;
                table.swapRedBlue(a.data(), pitch, b.data() + pitch * (height - 1), -pitch, bpp,
                                  width, height);
                break;
            }
            case Conversion::kSplitRgb24:
            case Conversion::kSplitRgb32:
                table.splitRgb(b.data(), rgbBpp * width, rgbBpp, y, second, third, planePitch,
                               width, height);
                break;
            case Conversion::kMergeRgb24:
            case Conversion::kMergeRgb32:
                table.mergeRgb(y, second, third, planePitch, c.data(), rgbBpp * width, b.data(),
                               rgbBpp * width, rgbBpp, width, height);
                break;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * pixels);
}

void RegisterConversions() {
    for (const Conversions& table : SupportedConversions())
        for (const ConversionCase& c : kConversionCases)
            benchmark::RegisterBenchmark(
                (std::string("Convert/") + table.name + "/" + c.name + "/1080p").c_str(),
                RunConversion, table, c.conversion)
                ->Unit(benchmark::kMillisecond);
}

void RegisterAll() {
    RegisterConversions();
    const std::vector<LineKernel> kernels = SupportedKernels();
    for (const Size& size : kSizes) {
        for (const WideLineKernel& kernel : SupportedWideKernels())
            for (std::int32_t span : {9, size.largestSpan})
                benchmark::RegisterBenchmark(("WideFilterChannel/" + std::string(kernel.name) +
                                              "/" + size.name + "/span:" + std::to_string(span) +
                                              "/bits:10")
                                                 .c_str(),
                                             RunWideFilterChannel, kernel.filterLines, size, span,
                                             10)
                    ->Unit(benchmark::kMillisecond);
        for (const WideLineKernel& kernel : SupportedWideKernels())
            for (bool rows : {false, true})
                benchmark::RegisterBenchmark(((rows ? "WideRowPass/" : "WideColumnPass/") +
                                              std::string(kernel.name) + "/" + size.name)
                                                 .c_str(),
                                             RunLinePass<std::uint16_t, FilterWideLinesFn>,
                                             kernel.filterLines, size, rows, 10)
                    ->Unit(benchmark::kMillisecond);
        for (const LineKernel& kernel : kernels)
            for (bool rows : {false, true})
                benchmark::RegisterBenchmark(((rows ? "RowPass/" : "ColumnPass/") +
                                              std::string(kernel.name) + "/" + size.name)
                                                 .c_str(),
                                             RunLinePass<std::uint8_t, FilterLinesFn>,
                                             kernel.filterLines, size, rows, 8)
                    ->Unit(benchmark::kMillisecond);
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
