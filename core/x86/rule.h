// The keep-or-mean rule in vector lanes, written once for every instruction
// set over the primitives of one register that each set's file supplies (the
// scalar rule is core/line_rule.h). Part of kernel.h; see there.
//
// An Ops type works on one register, Reg, of 16-bit or 32-bit lanes:
//   Zero(), Load(const Acc*), Store(Acc*, Reg), Add, Sub, Broadcast(int32),
//   MulLo(a, b)          the low half of the product,
//   LessEq(a, b)         a Mask of the lanes where a <= b (unsigned for 16 bits),
//   Select(m, a, b)      a where m, else b.
// 16-bit lanes also have:
//   SubSat(a, b)         a - b, or 0 where b > a; Or(a, b);
//   MulHiShift(x, m, s)  the high half of x * m shifted right by s (an __m128i
//                        count), the division by the span (core/line_division.h);
//   optionally SelectMulHi(m, x, mult, other): the high half of x * mult where
//                        m, else other, in one instruction; it is used when
//                        the division needs nothing but that multiply.
// 32-bit lanes also have:
//   Abs(a); MulHi(a, b)  the high half of the unsigned product, the division
//                        by the span (core/line_division.h);
//   DivideByReciprocal(x, r)  x as floats times the floats whose bits r holds,
//                        truncated: the division under spans up to
//                        kMaxReciprocalSpan, in one multiply for every lane;
//   optionally SelectQuotient(m, x, r, other): that where m, else other, in
//                        as many instructions as the division alone.
// Both have, for the row pass's pairs (a lane holding two samples of half its
// width: bytes in 16-bit lanes, 16-bit samples in 32-bit lanes):
//   EvenSamples(w), OddSamples(w), JoinSamples(even, odd), PairSums(w): the
//                        first and second sample of each lane, two such joined
//                        again, and their sum.
#pragma once

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/line_division.h"
#include "core/x86/lanes.h"

namespace harnox::x86 {
namespace {

template <class Lanes>
constexpr bool kNarrow = sizeof(typename Lanes::Acc) == 2;

// The per-call constants of the rule.
template <class Lanes, bool = kNarrow<Lanes>>
struct RuleParams {
    using Reg = typename Lanes::Reg;
    Reg span, limit, multiplier, increment;
    __m128i shift;
    bool multiplyOnly;  // no increment, no shift: the quotient is the high half
};
template <class Lanes>
struct RuleParams<Lanes, false> {
    using Reg = typename Lanes::Reg;
    Reg span, limit, multiplier, reciprocal;
};

// A lane type of 32-bit sums that divides through floats: chosen for a whole
// call, when the span is at most kMaxReciprocalSpan, so that no loop tests it.
template <class Lanes>
struct ByReciprocal : Lanes {
    static constexpr bool kByReciprocal = true;
};

template <class Lanes, class = void>
constexpr bool kDividesByReciprocal = false;
template <class Lanes>
constexpr bool kDividesByReciprocal<Lanes, decltype(void(Lanes::kByReciprocal))> =
    Lanes::kByReciprocal;

template <class Lanes>
RuleParams<Lanes> MakeParams(std::int32_t span, std::int32_t limit) {
    using Ops = typename Lanes::Ops;
    if constexpr (kNarrow<Lanes>) {
        DivisionMagic16 magic{};
        FindDivisionMagic16(span, &magic);
        return {Ops::Broadcast(span),
                Ops::Broadcast(limit),
                Ops::Broadcast(magic.multiplier),
                Ops::Broadcast(magic.increment),
                _mm_cvtsi32_si128(magic.shift),
                magic.increment == 0 && magic.shift == 0};
    } else {
        const float reciprocal = DivisionReciprocal(span);
        std::int32_t reciprocalBits = 0;
        std::memcpy(&reciprocalBits, &reciprocal, sizeof reciprocal);
        return {Ops::Broadcast(span), Ops::Broadcast(limit),
                Ops::Broadcast(static_cast<std::int32_t>(DivisionMagic32(span))),
                Ops::Broadcast(reciprocalBits)};
    }
}

template <class Ops, class = void>
struct HasSelectMulHi : std::false_type {};
template <class Ops>
struct HasSelectMulHi<Ops, decltype(void(&Ops::SelectMulHi))> : std::true_type {};
template <class Ops, class = void>
struct HasSelectQuotient : std::false_type {};
template <class Ops>
struct HasSelectQuotient<Ops, decltype(void(&Ops::SelectQuotient))> : std::true_type {};

// The rule for the lanes of one register: the window mean where the centre
// lies within limit of it (|sum - span * centre| <= limit), else the centre.
template <class Lanes>
HARNOX_LANES_INLINE typename Lanes::Reg DecideRegister(typename Lanes::Reg sum,
                                                       typename Lanes::Reg centre,
                                                       const RuleParams<Lanes>& p) {
    using Ops = typename Lanes::Ops;
    const auto scaled = Ops::MulLo(centre, p.span);
    if constexpr (kNarrow<Lanes>) {
        // Without signs: one of the two saturating differences is zero, the
        // other is the distance.
        const auto replace =
            Ops::LessEq(Ops::Or(Ops::SubSat(sum, scaled), Ops::SubSat(scaled, sum)), p.limit);
        if constexpr (HasSelectMulHi<Ops>::value)
            if (p.multiplyOnly) return Ops::SelectMulHi(replace, sum, p.multiplier, centre);
        const auto mean = Ops::MulHiShift(Ops::Add(sum, p.increment), p.multiplier, p.shift);
        return Ops::Select(replace, mean, centre);
    } else {
        const auto replace = Ops::LessEq(Ops::Abs(Ops::Sub(sum, scaled)), p.limit);
        if constexpr (kDividesByReciprocal<Lanes>) {
            if constexpr (HasSelectQuotient<Ops>::value)
                return Ops::SelectQuotient(replace, sum, p.reciprocal, centre);
            else
                return Ops::Select(replace, Ops::DivideByReciprocal(sum, p.reciprocal), centre);
        }
        return Ops::Select(replace, Ops::MulHi(sum, p.multiplier), centre);
    }
}

template <class Lanes>
HARNOX_LANES_INLINE typename Lanes::V Decide(const typename Lanes::V& sum,
                                             const typename Lanes::V& centre,
                                             const RuleParams<Lanes>& p) {
    using Reg = typename Lanes::Reg;
    return Lanes::Each([&p](Reg s, Reg c) { return DecideRegister<Lanes>(s, c, p); }, sum, centre);
}

// The rule for the 2 * kGroup samples at samples, the even ones with the sums
// in evenSums and the odd ones with those in oddSums: the results as 2 *
// kGroup samples in their order, loaded as a V.
template <class Lanes>
HARNOX_LANES_INLINE typename Lanes::V DecidePairs(const typename Lanes::V& evenSums,
                                                  const typename Lanes::V& oddSums,
                                                  const typename Lanes::Sample* samples,
                                                  const RuleParams<Lanes>& p) {
    using Ops = typename Lanes::Ops;
    using Reg = typename Lanes::Reg;
    const typename Lanes::V words =
        Lanes::Load(reinterpret_cast<const typename Lanes::Acc*>(samples));
    return Lanes::Each(
        [&p](Reg even, Reg odd, Reg w) {
            return Ops::JoinSamples(DecideRegister<Lanes>(even, Ops::EvenSamples(w), p),
                                  DecideRegister<Lanes>(odd, Ops::OddSamples(w), p));
        },
        evenSums, oddSums, words);
}

}  // namespace
}  // namespace harnox::x86
