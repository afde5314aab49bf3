// Exact division of a window sum by the span, as the vector kernels do it.
// 16-bit lanes use a multiply-high by a 16-bit constant and a shift; 32-bit
// lanes the high half of the sum times ceil(2^32 / span), which is exact
// while sum * (span - 1) < 2^32: every sum of 8-bit samples up to the
// largest vector span, and of 16-bit samples up to span 255. Sums of 16-bit
// samples under the shorter windows go through single-precision floats
// instead, which take all lanes of a register in one multiply.
#pragma once

#include <cstdint>

namespace harnox {

// Largest span whose window sums (at most 255 * span) fit in 16 bits.
constexpr std::int32_t kMaxSpan16 = 257;
// Largest span the vector kernels handle; longer windows take the scalar path.
constexpr std::int32_t kMaxVectorSpan = 541;
// The same for 16-bit samples, whose sums (at most 65535 * span) the 32-bit
// lanes' division takes exactly up to here.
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

// The multiplier of a 32-bit lane: ceil(2^32 / span), for spans from 3.
std::uint32_t DivisionMagic32(std::int32_t span);

// The scalar model of one 32-bit lane.
std::int32_t DivideWithMagic32(std::int32_t sum, std::uint32_t magic);

// Largest span for which a sum of 16-bit samples (below 2^24, so exact as a
// float), times the reciprocal of the span rounded up to a float and
// truncated, is the exact quotient, under every rounding mode of the product:
// a host that changes the mode changes nothing. Beyond it, spans from 113 on
// fail when the product rounds upward, from 127 on in the default mode.
constexpr std::int32_t kMaxReciprocalSpan = 111;

// 1 / span rounded up to a float, for spans from 3.
float DivisionReciprocal(std::int32_t span);

// The scalar model of one lane: float(sum) * reciprocal, truncated.
std::int32_t DivideWithReciprocal(std::int32_t sum, float reciprocal);

}  // namespace harnox
