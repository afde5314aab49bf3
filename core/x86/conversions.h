// The conversions of core/conversions.h in vector registers, written once over
// the byte primitives that each instruction-set file supplies
// (conversions_sse2.cpp):
//
//   Reg, kBytes                  one register of kBytes bytes;
//   Load(p), Store(p, r)         unaligned;
//   And(a, b), Or(a, b);
//   Interleave(a, b, &lo, &hi)   a0 b0 a1 b1 ... as 2 * kBytes bytes in order;
//   Deinterleave(w0, w1, &even, &odd)
//                                the even and the odd bytes of w0 w1, in order;
//   Interleave3(a, b, c, &w0, &w1, &w2)
//                                a0 b0 c0 a1 b1 c1 ... as 3 * kBytes bytes;
//   Deinterleave3(w0, w1, w2, &a, &b, &c)
//                                its inverse: bytes 0, 3, 6 ... of w0 w1 w2
//                                in a, bytes 1, 4, 7 ... in b, the rest in c.
//
// Each file defines its primitives as the type Isa and instantiates the
// functions below for it. Everything else here has internal linkage, so code
// built with one set's flags never stands in for another's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/conversion_rows.h"
#include "core/conversions.h"
#include "core/x86/conversion_sets.h"

namespace harnox::x86 {
namespace {

inline std::ptrdiff_t RowOffset(std::ptrdiff_t pitch, std::int32_t r) { return pitch * r; }

// Calls block(x) for x = 0, n, 2n, ... while a whole block fits in count,
// then once more for a block ending exactly at count: the last one rewrites
// a few places with the same values, which needs source and destination
// apart. Returns how many were done: count, or 0 when count < n.
template <class Block>
inline std::ptrdiff_t OverlappingBlocks(std::ptrdiff_t count, std::ptrdiff_t n, Block block) {
    if (count < n) return 0;
    std::ptrdiff_t x = 0;
    for (; x + n <= count; x += n) block(x);
    if (x < count) block(count - n);
    return count;
}

// kPeriod registers of masks, byte b of the run of kPeriod * kBytes selected
// where pick(b).
template <class Isa, int kPeriod, class Pick>
inline void MakeMasks(typename Isa::Reg (&masks)[kPeriod], Pick pick) {
    alignas(64) std::uint8_t bytes[kPeriod * Isa::kBytes];
    for (std::ptrdiff_t b = 0; b < kPeriod * Isa::kBytes; ++b) bytes[b] = pick(b) ? 0xFF : 0;
    for (int k = 0; k < kPeriod; ++k) masks[k] = Isa::Load(bytes + k * Isa::kBytes);
}

// Every kPeriod registers hold whole pixels. Each output byte is the input
// byte at its own place, two places on (the first of a pixel) or two places
// back (the third), so three loads and three masks make a register. The
// shifted loads reach two bytes into the neighbouring pixels, only in lanes
// the masks drop: pixel 0 is done alone so that nothing before the row is
// read, and the last run stops two bytes short of the row's end. All of a
// run's loads come before its stores, so the rows may be swapped in place.
// A run is stored only after the next run's loads: in place, the next run's
// first loads reach back into the previous run, and a load over bytes that a
// store has just written waits for that store (tens of cycles a register).
template <class Isa, int kBpp>
void SwapRows(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::uint8_t* dst,
              std::ptrdiff_t dstPitch, std::int32_t width, std::int32_t height) {
    using Reg = typename Isa::Reg;
    constexpr int kPeriod = kBpp == 3 ? 3 : 1;
    constexpr std::ptrdiff_t kRun = kPeriod * Isa::kBytes;
    Reg fromNext[kPeriod], fromPrevious[kPeriod], same[kPeriod];
    MakeMasks<Isa, kPeriod>(fromNext, [](std::ptrdiff_t b) { return b % kBpp == 0; });
    MakeMasks<Isa, kPeriod>(fromPrevious, [](std::ptrdiff_t b) { return b % kBpp == 2; });
    MakeMasks<Isa, kPeriod>(same, [](std::ptrdiff_t b) { return b % kBpp == 1 || b % kBpp == 3; });
    const std::ptrdiff_t rowBytes = static_cast<std::ptrdiff_t>(width) * kBpp;
    for (std::int32_t r = 0; r < height; ++r) {
        const std::uint8_t* in = src + RowOffset(srcPitch, r);
        std::uint8_t* out = dst + RowOffset(dstPitch, r);
        if (width <= 0) continue;
        SwapPixels(in, out, kBpp, 0, 1);
        std::ptrdiff_t at = kBpp;
        Reg pending[kPeriod];
        std::ptrdiff_t pendingAt = -1;
        for (; at + kRun + 2 <= rowBytes; at += kRun) {
            Reg result[kPeriod];
            for (int k = 0; k < kPeriod; ++k) {
                const std::uint8_t* p = in + at + k * Isa::kBytes;
                result[k] = Isa::Or(Isa::Or(Isa::And(Isa::Load(p), same[k]),
                                            Isa::And(Isa::Load(p + 2), fromNext[k])),
                                    Isa::And(Isa::Load(p - 2), fromPrevious[k]));
            }
            if (pendingAt >= 0)
                for (int k = 0; k < kPeriod; ++k)
                    Isa::Store(out + pendingAt + k * Isa::kBytes, pending[k]);
            for (int k = 0; k < kPeriod; ++k) pending[k] = result[k];
            pendingAt = at;
        }
        if (pendingAt >= 0)
            for (int k = 0; k < kPeriod; ++k) Isa::Store(out + pendingAt + k * Isa::kBytes, pending[k]);
        SwapPixels(in, out, kBpp, at / kBpp, width);
    }
}

// kBytes pixels at a time. Four bytes a pixel come apart as YUY2 does, twice
// over: the even bytes are the first and third of each pixel, the odd ones
// the second and fourth.
template <class Isa, int kBpp>
void SplitRows(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::uint8_t* first,
               std::uint8_t* second, std::uint8_t* third, std::ptrdiff_t planePitch,
               std::int32_t width, std::int32_t height) {
    using Reg = typename Isa::Reg;
    constexpr std::ptrdiff_t n = Isa::kBytes;
    for (std::int32_t r = 0; r < height; ++r) {
        const std::uint8_t* in = src + RowOffset(srcPitch, r);
        std::uint8_t* out[3] = {first + RowOffset(planePitch, r), second + RowOffset(planePitch, r),
                                third + RowOffset(planePitch, r)};
        const std::ptrdiff_t done = OverlappingBlocks(width, n, [&](std::ptrdiff_t x) {
            const std::uint8_t* p = in + kBpp * x;
            Reg channel[4];
            if (kBpp == 3) {
                Isa::Deinterleave3(Isa::Load(p), Isa::Load(p + n), Isa::Load(p + 2 * n),
                                   &channel[0], &channel[1], &channel[2]);
            } else {
                Reg even[2], odd[2];
                Isa::Deinterleave(Isa::Load(p), Isa::Load(p + n), &even[0], &odd[0]);
                Isa::Deinterleave(Isa::Load(p + 2 * n), Isa::Load(p + 3 * n), &even[1], &odd[1]);
                Isa::Deinterleave(even[0], even[1], &channel[0], &channel[2]);
                Isa::Deinterleave(odd[0], odd[1], &channel[1], &channel[3]);
            }
            for (int k = 0; k < 3; ++k) Isa::Store(out[k] + x, channel[k]);
        });
        SplitPixels(in, kBpp, out[0], out[1], out[2], done, width);
    }
}

// kBytes pixels at a time. Four bytes a pixel go together as YUY2 does, twice
// over, with zeros for the fourth bytes, which then come from fourth's rows.
template <class Isa, int kBpp>
void MergeRows(const std::uint8_t* first, const std::uint8_t* second, const std::uint8_t* third,
               std::ptrdiff_t planePitch, const std::uint8_t* fourth, std::ptrdiff_t fourthPitch,
               std::uint8_t* dst, std::ptrdiff_t dstPitch, std::int32_t width,
               std::int32_t height) {
    using Reg = typename Isa::Reg;
    constexpr std::ptrdiff_t n = Isa::kBytes;
    Reg zero[1], fourthBytes[1];
    MakeMasks<Isa, 1>(zero, [](std::ptrdiff_t) { return false; });
    MakeMasks<Isa, 1>(fourthBytes, [](std::ptrdiff_t b) { return b % 4 == 3; });
    for (std::int32_t r = 0; r < height; ++r) {
        const std::uint8_t* in[3] = {first + RowOffset(planePitch, r),
                                     second + RowOffset(planePitch, r),
                                     third + RowOffset(planePitch, r)};
        const std::uint8_t* kept = kBpp == 4 ? fourth + RowOffset(fourthPitch, r) : nullptr;
        std::uint8_t* out = dst + RowOffset(dstPitch, r);
        const std::ptrdiff_t done = OverlappingBlocks(width, n, [&](std::ptrdiff_t x) {
            const Reg a = Isa::Load(in[0] + x), b = Isa::Load(in[1] + x), c = Isa::Load(in[2] + x);
            std::uint8_t* p = out + kBpp * x;
            if (kBpp == 3) {
                Reg packed[3];
                Isa::Interleave3(a, b, c, &packed[0], &packed[1], &packed[2]);
                for (int k = 0; k < 3; ++k) Isa::Store(p + k * n, packed[k]);
            } else {
                Reg ac[2], bz[2], packed[4];
                Isa::Interleave(a, c, &ac[0], &ac[1]);
                Isa::Interleave(b, zero[0], &bz[0], &bz[1]);
                Isa::Interleave(ac[0], bz[0], &packed[0], &packed[1]);
                Isa::Interleave(ac[1], bz[1], &packed[2], &packed[3]);
                for (int k = 0; k < 4; ++k)
                    Isa::Store(p + k * n,
                               Isa::Or(packed[k], Isa::And(Isa::Load(kept + kBpp * x + k * n),
                                                           fourthBytes[0])));
            }
        });
        MergePixels(in[0], in[1], in[2], kept, out, kBpp, done, width);
    }
}

}  // namespace

// kBytes pairs at a time: U and V interleave into chroma pairs, which then
// interleave with the luma.
template <class Isa>
void PackYuy2(const std::uint8_t* y, std::ptrdiff_t yPitch, const std::uint8_t* u,
              const std::uint8_t* v, std::ptrdiff_t chromaPitch, std::uint8_t* dst,
              std::ptrdiff_t dstPitch, std::int32_t width, std::int32_t height) {
    using Reg = typename Isa::Reg;
    constexpr std::ptrdiff_t n = Isa::kBytes;
    const std::ptrdiff_t pairs = width / 2;
    for (std::int32_t r = 0; r < height; ++r) {
        const std::uint8_t* yRow = y + RowOffset(yPitch, r);
        const std::uint8_t* uRow = u + RowOffset(chromaPitch, r);
        const std::uint8_t* vRow = v + RowOffset(chromaPitch, r);
        std::uint8_t* out = dst + RowOffset(dstPitch, r);
        const std::ptrdiff_t done = OverlappingBlocks(pairs, n, [&](std::ptrdiff_t x) {
            Reg chroma[2], packed[4];
            Isa::Interleave(Isa::Load(uRow + x), Isa::Load(vRow + x), &chroma[0], &chroma[1]);
            Isa::Interleave(Isa::Load(yRow + 2 * x), chroma[0], &packed[0], &packed[1]);
            Isa::Interleave(Isa::Load(yRow + 2 * x + n), chroma[1], &packed[2], &packed[3]);
            for (int k = 0; k < 4; ++k) Isa::Store(out + 4 * x + k * n, packed[k]);
        });
        PackPairs(yRow, uRow, vRow, out, done, pairs);
    }
}

// kBytes pairs at a time: the even bytes are the luma, the odd ones the
// chroma pairs, whose even and odd bytes are U and V.
template <class Isa>
void UnpackYuy2(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::uint8_t* y,
                std::ptrdiff_t yPitch, std::uint8_t* u, std::uint8_t* v,
                std::ptrdiff_t chromaPitch, std::int32_t width, std::int32_t height) {
    using Reg = typename Isa::Reg;
    constexpr std::ptrdiff_t n = Isa::kBytes;
    const std::ptrdiff_t pairs = width / 2;
    for (std::int32_t r = 0; r < height; ++r) {
        const std::uint8_t* in = src + RowOffset(srcPitch, r);
        std::uint8_t* yRow = y + RowOffset(yPitch, r);
        std::uint8_t* uRow = u + RowOffset(chromaPitch, r);
        std::uint8_t* vRow = v + RowOffset(chromaPitch, r);
        const std::ptrdiff_t done = OverlappingBlocks(pairs, n, [&](std::ptrdiff_t x) {
            const std::uint8_t* p = in + 4 * x;
            Reg luma[2], chroma[2], uBytes, vBytes;
            Isa::Deinterleave(Isa::Load(p), Isa::Load(p + n), &luma[0], &chroma[0]);
            Isa::Deinterleave(Isa::Load(p + 2 * n), Isa::Load(p + 3 * n), &luma[1], &chroma[1]);
            Isa::Deinterleave(chroma[0], chroma[1], &uBytes, &vBytes);
            Isa::Store(yRow + 2 * x, luma[0]);
            Isa::Store(yRow + 2 * x + n, luma[1]);
            Isa::Store(uRow + x, uBytes);
            Isa::Store(vRow + x, vBytes);
        });
        UnpackPairs(in, yRow, uRow, vRow, done, pairs);
    }
}

template <class Isa>
void SwapRedBlue(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::uint8_t* dst,
                 std::ptrdiff_t dstPitch, std::int32_t bytesPerPixel, std::int32_t width,
                 std::int32_t height) {
    if (bytesPerPixel == 4)
        SwapRows<Isa, 4>(src, srcPitch, dst, dstPitch, width, height);
    else
        SwapRows<Isa, 3>(src, srcPitch, dst, dstPitch, width, height);
}

template <class Isa>
void SplitRgb(const std::uint8_t* src, std::ptrdiff_t srcPitch, std::int32_t bytesPerPixel,
              std::uint8_t* first, std::uint8_t* second, std::uint8_t* third,
              std::ptrdiff_t planePitch, std::int32_t width, std::int32_t height) {
    if (bytesPerPixel == 4)
        SplitRows<Isa, 4>(src, srcPitch, first, second, third, planePitch, width, height);
    else
        SplitRows<Isa, 3>(src, srcPitch, first, second, third, planePitch, width, height);
}

template <class Isa>
void MergeRgb(const std::uint8_t* first, const std::uint8_t* second, const std::uint8_t* third,
              std::ptrdiff_t planePitch, const std::uint8_t* fourth, std::ptrdiff_t fourthPitch,
              std::uint8_t* dst, std::ptrdiff_t dstPitch, std::int32_t bytesPerPixel,
              std::int32_t width, std::int32_t height) {
    if (bytesPerPixel == 4)
        MergeRows<Isa, 4>(first, second, third, planePitch, fourth, fourthPitch, dst, dstPitch,
                          width, height);
    else
        MergeRows<Isa, 3>(first, second, third, planePitch, fourth, fourthPitch, dst, dstPitch,
                          width, height);
}

}  // namespace harnox::x86
