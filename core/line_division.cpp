#include "core/line_division.h"

#include <cmath>

namespace harnox {

// Two classic forms are tried for every shift: the rounded-up reciprocal
// (exact when maxSum * error < 2^k) and the rounded-down reciprocal applied to
// sum + 1 (exact when (maxSum + 1) * error <= 2^k). Between them they cover
// every odd span from 3 to 257 with a multiplier below 2^16.
bool FindDivisionMagic16(std::int32_t span, DivisionMagic16* magic) {
    if (span < 3 || span > kMaxSpan16 || span % 2 == 0) return false;
    const std::uint64_t maxSum = 255u * static_cast<std::uint64_t>(span);
    for (std::int32_t shift = 0; shift <= 16; ++shift) {
        const std::uint64_t power = std::uint64_t{1} << (16 + shift);
        const std::uint64_t up = (power + span - 1) / span;
        if (up <= 0xFFFF && maxSum * (up * span - power) < power) {
            *magic = {static_cast<std::uint16_t>(up), 0, shift};
            return true;
        }
        const std::uint64_t down = power / span;
        if (down <= 0xFFFF && maxSum + 1 <= 0xFFFF &&
            (maxSum + 1) * (power - down * span) <= power) {
            *magic = {static_cast<std::uint16_t>(down), 1, shift};
            return true;
        }
    }
    return false;
}

std::int32_t DivideWithMagic16(std::int32_t sum, const DivisionMagic16& magic) {
    const std::uint32_t lane = static_cast<std::uint16_t>(sum + magic.increment);
    return static_cast<std::int32_t>(((lane * magic.multiplier) >> 16) >> magic.shift);
}

std::uint32_t DivisionMagic32(std::int32_t span) {
    const std::uint64_t power = std::uint64_t{1} << 32;
    return static_cast<std::uint32_t>((power + static_cast<std::uint64_t>(span) - 1) /
                                      static_cast<std::uint64_t>(span));
}

std::int32_t DivideWithMagic32(std::int32_t sum, std::uint32_t magic) {
    return static_cast<std::int32_t>((static_cast<std::uint64_t>(static_cast<std::uint32_t>(sum)) *
                                      magic) >> 32);
}

float DivisionReciprocal(std::int32_t span) {
    const float nearest = 1.0f / static_cast<float>(span);
    // The product of a float and a span of up to 24 bits is exact in a double.
    return static_cast<double>(nearest) * span < 1.0 ? std::nextafter(nearest, 1.0f) : nearest;
}

std::int32_t DivideWithReciprocal(std::int32_t sum, float reciprocal) {
    return static_cast<std::int32_t>(static_cast<float>(sum) * reciprocal);
}

}  // namespace harnox
