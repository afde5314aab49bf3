// Exact division of a window sum by the span, as the vector kernels do it.
// 16-bit lanes use a multiply-high by a 16-bit constant and a shift; 32-bit
// lanes use one single-precision division, which truncates to the exact
// quotient while the sum has at most 24 bits and the span is below 65536.
#pragma once

#include <cstdint>

namespace harnox {

// Largest span whose window sums (at most 255 * span) fit in 16 bits.
constexpr std::int32_t kMaxSpan16 = 257;
// Largest span the vector kernels handle; longer windows take the scalar path.
constexpr std::int32_t kMaxVectorSpan = 541;
// The same for 16-bit samples, whose sums (at most 65535 * span) must stay
// below 2^24 for the single-precision division.
constexpr std::int32_t kMaxWideVectorSpan = 255;

// q = (((sum + increment) mod 2^16) * multiplier) >> (16 + shift).
struct DivisionMagic16 {
    std::uint16_t multiplier;
    std::uint16_t increment;
    std::int32_t shift;
};

// Finds constants that give sum / span exactly for every sum in 0 .. 255 * span.
// Returns false for spans without such constants (even spans, 1, above 257).
bool FindDivisionMagic16(std::int32_t span, DivisionMagic16* magic);

// The scalar model of one 16-bit lane.
std::int32_t DivideWithMagic16(std::int32_t sum, const DivisionMagic16& magic);

// The scalar model of one 32-bit lane.
std::int32_t DivideInSinglePrecision(std::int32_t sum, std::int32_t span);

}  // namespace harnox
