// What the x86 kernels are written over: the lane types that each
// instruction-set file defines and the sums they keep; and the loops that
// walk a run of positions or bytes group by group. Part of kernel.h; see there.
//
// A lane type handles kGroup samples at once (16 or 32) and provides:
//   Sample           the samples' type, uint8_t or (wide) uint16_t;
//   Bytes            kGroup samples, with LoadBytes(p), StoreBytes(p, Bytes),
//                    Gather(p, Step<S>), Scatter(p, Bytes, Step<S>) (gather_scatter.h);
//   Ops, Acc, V      the primitives of one register (listed in rule.h), the
//                    accumulator element (uint16_t or uint32_t) and kGroup of them,
//                    from Accumulators<Ops, Acc, N> below: V is N registers of
//                    Ops::Reg, with Zero, Load, Store, Add, Sub and Each; the
//                    rule (rule.h) works on them register by register;
//   Widen(Bytes), Narrow(V): kGroup samples as sums and back. Where kPairs
//                    holds, the sums may be in any order of lanes that Narrow
//                    undoes (the row pass sums such samples two at a time and
//                    widens none; the column pass keeps one sum per column,
//                    wherever it sits): wide lane types take each register's
//                    even samples, then its odd ones, which moves no sample
//                    across a register;
//   Prefix(V x)      the inclusive prefix sums of the group;
//   Last(V x)        its last lane in every lane;
//   where kPairs holds (below), LowHalf(V), HighHalf(V): the first and second
//                    kGroup samples of 2 * kGroup samples loaded as a V (the
//                    row pass's pairs), as Bytes;
//                    and kMaxDirectSpan, the longest window that the
//                    row pass sums straight from the samples rather than from
//                    prefix sums: the longer the window, the more that costs,
//                    and where it stops paying depends on the lane width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// The primitives and the steps built of them are small and called in the
// innermost loops: they are always inlined, whatever the compiler's budget.
#define HARNOX_LANES_INLINE inline __attribute__((always_inline))
// The same for a lambda that the group loops below call: written after its
// parameter list.
#define HARNOX_LAMBDA_INLINE __attribute__((always_inline))

namespace harnox::x86 {
namespace {

// Interleaving steps as types, so that each gets its own code.
template <int S>
struct Step {
    static constexpr int kStep = S;
};

// Calls f(Step<S>{}) for the step S given at run time, 1 to 4; a larger one
// goes as 4.
template <class F>
HARNOX_LANES_INLINE void WithStep(std::int32_t step, F f) {
    switch (step) {
        case 1: return f(Step<1>{});
        case 2: return f(Step<2>{});
        case 3: return f(Step<3>{});
        default: return f(Step<4>{});
    }
}

HARNOX_LANES_INLINE std::int32_t MinOf(std::int32_t a, std::int32_t b) { return a < b ? a : b; }

// Calls group(first) for first = from, from + width, ... while a whole group
// fits before to; a remainder below width is done by one more group that ends
// exactly at to, rewriting a few positions with the same values. Needs
// to - from >= width.
template <class Group>
HARNOX_LANES_INLINE void EveryGroup(std::int32_t from, std::int32_t to, std::int32_t width,
                                    Group group) {
    std::int32_t first = from;
    for (; first + width <= to; first += width) group(first);
    if (first < to) group(to - width);
}

// Calls take(samples, k) for k = 0, kWidth, ... with samples = p + k while a
// whole block of kWidth samples fits in count; the rest, if any, goes as one
// more block from a zero-padded copy: a scalar loop over it would cost as much
// as a fifth of a 1080p row.
template <std::int32_t kWidth, class Sample, class Take>
HARNOX_LANES_INLINE void EveryBlock(const Sample* p, std::int32_t count, Take take) {
    std::int32_t k = 0;
    for (; k + kWidth <= count; k += kWidth) take(p + k, k);
    if (k < count) {
        alignas(64) Sample rest[kWidth] = {};
        std::memcpy(rest, p + k, static_cast<std::size_t>(count - k) * sizeof(Sample));
        take(rest, k);
    }
}

// Whether the row pass takes the lanes' samples two at a time (row_pass.h):
// when a sum lane is exactly two samples wide, 16-bit sums of bytes and
// 32-bit sums of 16-bit samples.
template <class Lanes>
constexpr bool kPairs = sizeof(typename Lanes::Acc) == 2 * sizeof(typename Lanes::Sample);

// kGroup sums of type Acc in N registers of Ops::Reg.
template <class OpsType, class AccType, int N>
struct Accumulators {
    using Ops = OpsType;
    using Acc = AccType;
    using Reg = typename Ops::Reg;
    static constexpr int kRegisters = N;
    static constexpr int kPerRegister = static_cast<int>(sizeof(Reg) / sizeof(Acc));
    struct Registers {
        Reg part[N];
    };
    // Chosen without passing Reg to a template, which would drop its attributes.
    static auto PickV() {
        if constexpr (N == 1)
            return Reg{};
        else
            return Registers{};
    }
    using V = decltype(PickV());

    static HARNOX_LANES_INLINE Reg& Part(V& v, int i) {
        if constexpr (N == 1) {
            (void)i;
            return v;
        } else {
            return v.part[i];
        }
    }
    static HARNOX_LANES_INLINE const Reg& Part(const V& v, int i) {
        if constexpr (N == 1) {
            (void)i;
            return v;
        } else {
            return v.part[i];
        }
    }
    // f applied to the registers of its arguments, one register at a time.
    template <class F, class... Vs>
    static HARNOX_LANES_INLINE V Each(F f, const Vs&... vs) {
        V out;
        for (int i = 0; i < N; ++i) Part(out, i) = f(Part(vs, i)...);
        return out;
    }

    static HARNOX_LANES_INLINE V Zero() {
        return Each([]() { return Ops::Zero(); });
    }
    static HARNOX_LANES_INLINE V Load(const Acc* p) {
        V out;
        for (int i = 0; i < N; ++i) Part(out, i) = Ops::Load(p + i * kPerRegister);
        return out;
    }
    static HARNOX_LANES_INLINE void Store(Acc* p, const V& v) {
        for (int i = 0; i < N; ++i) Ops::Store(p + i * kPerRegister, Part(v, i));
    }
    static HARNOX_LANES_INLINE V Add(const V& a, const V& b) {
        return Each([](Reg x, Reg y) { return Ops::Add(x, y); }, a, b);
    }
    static HARNOX_LANES_INLINE V Sub(const V& a, const V& b) {
        return Each([](Reg x, Reg y) { return Ops::Sub(x, y); }, a, b);
    }
};

}  // namespace
}  // namespace harnox::x86
