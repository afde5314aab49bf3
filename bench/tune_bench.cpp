// What the tuning server spends on a 1080p after-image besides filtering:
// drawing the frame in RGB for the screen, and writing it as PNG.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "cli/tune/png_writer.h"
#include "cli/tune/screen_image.h"

namespace {

using harnox::cli::FrameOut;
using harnox::cli::PixelFormat;

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;

// A noisy YV12 frame at bits: the worst case for compression.
struct NoisyFrame {
    // The generator is seeded with 7, so every run draws the same frame.
    explicit NoisyFrame(int bits) : format{harnox::cli::Layout::YUV420, static_cast<std::uint8_t>(bits)} {
        std::mt19937 random(7);
        const int bytes = format.SampleBytes();
        for (int p = 0; p < 3; ++p) {
            const std::size_t width = format.PlaneWidth(p, kWidth), height = format.PlaneHeight(p, kHeight);
            planes[p].resize(width * height * static_cast<std::size_t>(bytes));
            for (auto& b : planes[p]) b = static_cast<std::uint8_t>(random());
            // At two bytes a sample, each byte at an odd offset keeps only its two low bits, which
            // caps that byte of every sample at 3.
            if (bytes == 2)
                for (std::size_t i = 1; i < planes[p].size(); i += 2) planes[p][i] &= 3;
            // The frame borrows each vector's storage, with a pitch of one row's bytes, so the
            // vectors must not be resized afterwards.
            frame.planes[p] = {planes[p].data(), static_cast<std::ptrdiff_t>(width) * bytes};
        }
    }
    PixelFormat format;
    std::vector<std::uint8_t> planes[3];
    FrameOut frame;
};

void DrawFrame(benchmark::State& state) {
    // range(0) is the bit depth given by Arg(8) or Arg(10).
    const NoisyFrame noisy(static_cast<int>(state.range(0)));
    harnox::tune::RgbImage image;
    for (auto _ : state) {
        harnox::tune::DrawFrame(noisy.frame, noisy.format, kWidth, kHeight, image);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK(DrawFrame)->Arg(8)->Arg(10)->Unit(benchmark::kMillisecond);

void DrawMask(benchmark::State& state) {
    // Both frames come from seed 7, so before and after hold the same samples.
    const NoisyFrame before(8), after(8);
    harnox::tune::RgbImage image;
    for (auto _ : state) {
        harnox::tune::DrawFrame(after.frame, after.format, kWidth, kHeight, image, &before.frame);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK(DrawMask)->Unit(benchmark::kMillisecond);

void EncodePng(benchmark::State& state) {
    const NoisyFrame noisy(8);
    harnox::tune::RgbImage image;
    // The image is drawn once, outside the loop, so only the encoding is timed.
    harnox::tune::DrawFrame(noisy.frame, noisy.format, kWidth, kHeight, image);
    for (auto _ : state) benchmark::DoNotOptimize(harnox::tune::EncodePng(image).size());
}
BENCHMARK(EncodePng)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
