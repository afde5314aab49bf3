#include <cstddef>
#include <cstdlib>

#include "core/filter_lines.h"

namespace harnox {

void FilterLinesReference(std::uint8_t* dst, std::int32_t dstStep, std::int32_t dstLineStep,
                          const std::uint8_t* src, std::int32_t srcStep,
                          std::int32_t srcLineStep, std::int32_t lineLength,
                          std::int32_t lineCount, std::int32_t span, std::int32_t tol) {
    const std::int32_t h = span / 2;
    const std::int32_t limit = span * tol;
    for (std::int32_t n = 0; n < lineCount; ++n) {
        const std::uint8_t* s = src + static_cast<std::ptrdiff_t>(n) * srcLineStep;
        std::uint8_t* d = dst + static_cast<std::ptrdiff_t>(n) * dstLineStep;
        auto S = [&](std::int32_t k) -> std::int32_t {
            return s[static_cast<std::ptrdiff_t>(k) * srcStep];
        };
        auto D = [&](std::int32_t k) -> std::uint8_t& {
            return d[static_cast<std::ptrdiff_t>(k) * dstStep];
        };

        if (lineLength < span) {  // no full window anywhere: the whole line is head and tail
            for (std::int32_t k = 0; k < lineLength; ++k) D(k) = static_cast<std::uint8_t>(S(k));
            continue;
        }

        std::int32_t sum = 0;
        for (std::int32_t k = 0; k < span; ++k) sum += S(k);

        for (std::int32_t k = 0; k < h; ++k) D(k) = static_cast<std::uint8_t>(S(k));

        for (std::int32_t c = h; c < lineLength - h - 1; ++c) {
            const std::int32_t e = S(c);
            if (std::abs(sum - span * e) > limit)
                D(c) = static_cast<std::uint8_t>(e);
            else
                D(c) = static_cast<std::uint8_t>(sum / span);
            sum += S(c + h + 1) - S(c - h);
        }

        for (std::int32_t k = lineLength - h - 1; k < lineLength; ++k)
            D(k) = static_cast<std::uint8_t>(S(k));
    }
}

}  // namespace harnox
