// The filter's rule for one sample, and the regions of a line, as every
// scalar path writes them: the reference pass and the scalar tails of the
// vector kernels. The vector form of the same rule is x86/rule.h.
#pragma once

#include <cstdint>
#include <limits>

namespace harnox {

// The largest |window sum - span * centre| a window of span samples of type
// Sample can have, whatever their depth claims.
template <typename Sample = std::uint8_t>
constexpr std::int64_t MaxDistance(std::int32_t span) {
    return std::int64_t{std::numeric_limits<Sample>::max()} * span;
}

// The distance a sample may lie from span times its window mean and still be
// replaced: span * tol, in 8-bit steps, scaled to samples of bits bits (8 to
// 16) as (span * tol) << (bits - 8). It is clamped to MaxDistance, beyond
// which it changes nothing, so that it fits every lane and decides as the
// unclamped limit does. -1 when tol is negative: then no sample is replaced.
template <typename Sample = std::uint8_t>
inline std::int32_t ReplaceLimit(std::int32_t span, std::int32_t tol, std::int32_t bits = 8) {
    const std::int64_t most = MaxDistance<Sample>(span);
    std::int64_t wide = std::int64_t{span} * tol;
    if (wide < 0) return -1;
    // Clamped before the shift too, so that the shift cannot overflow.
    if (wide > most) wide = most;
    const std::int32_t scale = bits > 16 ? 8 : bits > 8 ? bits - 8 : 0;
    wide <<= scale;
    return static_cast<std::int32_t>(wide < most ? wide : most);
}

// Keep or mean: the sample becomes the truncated window mean when it lies
// within limit of it (in units of 1 / span), else it stays.
inline std::int32_t KeepOrMean(std::int32_t sum, std::int32_t centre, std::int32_t span,
                               std::int32_t limit) {
    const std::int32_t diff = sum - span * centre;
    const std::int32_t distance = diff < 0 ? -diff : diff;
    return distance > limit ? centre : sum / span;
}

// The window of position c is the span samples from c - WindowHalf(span)
// on: c - h .. c + h for an odd span.
constexpr std::int32_t WindowHalf(std::int32_t span) { return span / 2; }

// A line of length samples under a window of span: the head [0, middleBegin)
// and the tail [middleEnd, length) are copied, the middle is filtered. The
// last window that would end on the final sample is left out: the tail is
// h + 1 samples, one more than the head, a layout callers rely on. A line
// shorter than the span is all head.
struct LineRegions {
    std::int32_t middleBegin;
    std::int32_t middleEnd;
};

inline LineRegions RegionsOf(std::int32_t length, std::int32_t span) {
    if (length < span) return {length, length};
    const std::int32_t h = WindowHalf(span);
    return {h, length - h - 1};
}

// The samples [from, to) of a line of length samples that windows of half h
// around positions first .. end - 1 reach. The pass over just these gives
// those positions as the pass over the whole line does, under an odd span:
// their windows lie inside, and where the line's edge cuts the reach short,
// the positions cut off are the line's own head or tail, which both copy.
struct LineReach {
    std::int32_t from;
    std::int32_t to;
};

inline LineReach ReachOf(std::int32_t first, std::int32_t end, std::int32_t h,
                         std::int32_t length) {
    return {first > h ? first - h : 0, length - end > h ? end + h + 1 : length};
}

}  // namespace harnox
