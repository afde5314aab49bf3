#include "core/filter_channel.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace harnox {

void FilterChannel(std::uint8_t* scratch, const std::uint8_t* srcBase, std::int32_t srcPitch,
                   std::uint8_t* dstBase, std::int32_t dstPitch, std::int32_t sampleStep,
                   std::int32_t width, std::int32_t height, std::int32_t span, std::int32_t tol,
                   FilterLinesFn kernel) {
    // Columns of the source become the rows of scratch (W samples, no gap)...
    kernel(scratch, width, 1, srcBase, srcPitch, sampleStep, height, width, span, tol);
    // ...and the rows of scratch are filtered into the destination.
    kernel(dstBase, sampleStep, dstPitch, scratch, 1, width, width, height, span, tol);
}

namespace {

// Copies samples first .. width - 1 of one row one byte at a time.
void CopySamples(const std::uint8_t* s, std::uint8_t* d, std::int32_t sampleStep,
                 std::int32_t first, std::int32_t width) {
    for (std::int32_t i = first; i < width; ++i) {
        const std::ptrdiff_t at = static_cast<std::ptrdiff_t>(i) * sampleStep;
        d[at] = s[at];
    }
}

#if defined(__SSE2__)
// Interleaved rows move in blocks of 16 bytes: the destination block is read,
// the channel's bytes are blended in from the source and the block is written
// back, so the other channels' bytes keep their values. The channel's bytes
// repeat after one block for steps 2 and 4 and after three for step 3.
struct BlockMasks {
    std::int32_t period;
    __m128i mask[3];

    explicit BlockMasks(std::int32_t sampleStep) : period(sampleStep == 3 ? 3 : 1) {
        alignas(16) std::uint8_t bytes[3][16] = {};
        for (std::int32_t b = 0; b < period * 16; b += sampleStep) bytes[b / 16][b % 16] = 0xFF;
        for (std::int32_t k = 0; k < 3; ++k)
            mask[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes[k]));
    }
};

inline void BlendBlock(const std::uint8_t* s, std::uint8_t* d, __m128i mine) {
    const __m128i* from = reinterpret_cast<const __m128i*>(s);
    __m128i* to = reinterpret_cast<__m128i*>(d);
    const __m128i others = _mm_andnot_si128(mine, _mm_loadu_si128(to));
    _mm_storeu_si128(to, _mm_or_si128(others, _mm_and_si128(mine, _mm_loadu_si128(from))));
}

// A block is used only while it ends at or before the row's last sample.
// Four blocks at a time go through, or for step 3 one period of three.
// Returns the first sample not copied.
std::int32_t CopyBlocks(const std::uint8_t* s, std::uint8_t* d, std::int32_t sampleStep,
                        std::int32_t width, const BlockMasks& masks) {
    const std::ptrdiff_t rowEnd = static_cast<std::ptrdiff_t>(width - 1) * sampleStep + 1;
    std::ptrdiff_t at = 0;
    if (masks.period == 1) {
        const __m128i mine = masks.mask[0];
        for (; at + 64 <= rowEnd; at += 64)
            for (std::ptrdiff_t k = 0; k < 64; k += 16) BlendBlock(s + at + k, d + at + k, mine);
        for (; at + 16 <= rowEnd; at += 16) BlendBlock(s + at, d + at, mine);
    } else {
        for (; at + 48 <= rowEnd; at += 48)
            for (std::int32_t k = 0; k < 3; ++k) BlendBlock(s + at + 16 * k, d + at + 16 * k, masks.mask[k]);
    }
    return static_cast<std::int32_t>(at / sampleStep);
}
#endif

}  // namespace

void CopyChannel(const std::uint8_t* srcBase, std::int32_t srcPitch, std::uint8_t* dstBase,
                 std::int32_t dstPitch, std::int32_t sampleStep, std::int32_t width,
                 std::int32_t height) {
    if (width <= 0) return;
#if defined(__SSE2__)
    const bool blocks = sampleStep >= 2 && sampleStep <= 4;
    const BlockMasks masks(blocks ? sampleStep : 2);
#endif
    for (std::int32_t r = 0; r < height; ++r) {
        const std::uint8_t* s = srcBase + static_cast<std::ptrdiff_t>(r) * srcPitch;
        std::uint8_t* d = dstBase + static_cast<std::ptrdiff_t>(r) * dstPitch;
        std::int32_t first = 0;
#if defined(__SSE2__)
        if (blocks) first = CopyBlocks(s, d, sampleStep, width, masks);
#endif
        CopySamples(s, d, sampleStep, first, width);
    }
}

}  // namespace harnox
