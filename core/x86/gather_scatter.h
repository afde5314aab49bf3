// Moving 16 samples between a row of interleaved bytes and one register:
// the gathers and scatters of the 16-sample lane types (SSE4.1, AVX2), and
// the gather of a row's last group. Part of kernel.h; see there.
#pragma once

#include <immintrin.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/x86/lanes.h"

namespace harnox::x86 {
namespace {

// Samples p[0], p[S], ... p[15 S] in order. Reads p[0 .. 16 S - 1].
template <int S>
inline __m128i Gather16(const std::uint8_t* p);

template <>
inline __m128i Gather16<1>(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

template <>
inline __m128i Gather16<2>(const std::uint8_t* p) {
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    return _mm_packus_epi16(_mm_and_si128(a, low), _mm_and_si128(b, low));
}

template <>
inline __m128i Gather16<3>(const std::uint8_t* p) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
    const __m128i fromA = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i fromB = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
    const __m128i fromC = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(a, fromA), _mm_shuffle_epi8(b, fromB)),
                        _mm_shuffle_epi8(c, fromC));
}

template <>
inline __m128i Gather16<4>(const std::uint8_t* p) {
    const __m128i low = _mm_set1_epi32(0xFF);
    auto part = [&](int i) {
        return _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i)), low);
    };
    return _mm_packus_epi16(_mm_packus_epi32(part(0), part(1)), _mm_packus_epi32(part(2), part(3)));
}

// Writes the 16 samples to p[0], p[S], ... p[15 S]. The bytes between them are
// read and written back unchanged, so p[0 .. 16 S - 1] must be addressable.
template <int S>
inline void Scatter16(std::uint8_t* p, __m128i v);

template <>
inline void Scatter16<1>(std::uint8_t* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

template <>
inline void Scatter16<2>(std::uint8_t* p, __m128i v) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i others = _mm_set1_epi16(static_cast<short>(0xFF00));
    const __m128i halves[2] = {_mm_unpacklo_epi8(v, zero), _mm_unpackhi_epi8(v, zero)};
    for (int i = 0; i < 2; ++i) {
        __m128i* at = reinterpret_cast<__m128i*>(p + 16 * i);
        _mm_storeu_si128(at, _mm_or_si128(_mm_and_si128(_mm_loadu_si128(at), others), halves[i]));
    }
}

template <>
inline void Scatter16<3>(std::uint8_t* p, __m128i v) {
    const __m128i spread[3] = {
        _mm_setr_epi8(0, -1, -1, 1, -1, -1, 2, -1, -1, 3, -1, -1, 4, -1, -1, 5),
        _mm_setr_epi8(-1, -1, 6, -1, -1, 7, -1, -1, 8, -1, -1, 9, -1, -1, 10, -1),
        _mm_setr_epi8(-1, 11, -1, -1, 12, -1, -1, 13, -1, -1, 14, -1, -1, 15, -1, -1)};
    const __m128i mine[3] = {
        _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1),
        _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0),
        _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0)};
    for (int i = 0; i < 3; ++i) {
        __m128i* at = reinterpret_cast<__m128i*>(p + 16 * i);
        _mm_storeu_si128(at, _mm_blendv_epi8(_mm_loadu_si128(at), _mm_shuffle_epi8(v, spread[i]),
                                             mine[i]));
    }
}

template <>
inline void Scatter16<4>(std::uint8_t* p, __m128i v) {
    const __m128i others = _mm_set1_epi32(static_cast<int>(0xFFFFFF00u));
    const __m128i quarters[4] = {_mm_cvtepu8_epi32(v), _mm_cvtepu8_epi32(_mm_srli_si128(v, 4)),
                                 _mm_cvtepu8_epi32(_mm_srli_si128(v, 8)),
                                 _mm_cvtepu8_epi32(_mm_srli_si128(v, 12))};
    for (int i = 0; i < 4; ++i) {
        __m128i* at = reinterpret_cast<__m128i*>(p + 16 * i);
        _mm_storeu_si128(at,
                         _mm_or_si128(_mm_and_si128(_mm_loadu_si128(at), others), quarters[i]));
    }
}

// The byte side of lane types that take 16 samples at a time.
struct Bytes16 {
    using Sample = std::uint8_t;
    static constexpr std::int32_t kGroup = 16;
    using Bytes = __m128i;
    static Bytes LoadBytes(const std::uint8_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static void StoreBytes(std::uint8_t* p, Bytes b) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), b);
    }
    template <int S>
    static Bytes Gather(const std::uint8_t* p, Step<S>) { return Gather16<S>(p); }
    template <int S>
    static void Scatter(std::uint8_t* p, Bytes b, Step<S>) { Scatter16<S>(p, b); }
};

// Samples first .. first + kGroup - 1 of a row whose last sample is
// count - 1. The last group of an interleaved row would read past its final
// sample, so it is picked up one byte at a time.
template <class Lanes, int S, class Sample = typename Lanes::Sample>
inline typename Lanes::Bytes GatherGroup(const Sample* row, std::int32_t first,
                                         std::int32_t count) {
    constexpr std::int32_t kGroup = Lanes::kGroup;
    if (S == 1 || first + kGroup < count)
        return Lanes::Gather(row + static_cast<std::ptrdiff_t>(first) * S, Step<S>{});
    alignas(64) Sample picked[kGroup];
    for (std::int32_t k = 0; k < kGroup; ++k)
        picked[k] = row[static_cast<std::ptrdiff_t>(first + k) * S];
    return Lanes::LoadBytes(picked);
}

// The gather and scatter of a wide byte side W (16-bit samples) at step S:
// contiguous samples move as one register, interleaved ones one by one
// through a copy, touching nothing between them. Interleaved wide samples
// come only from packed 16-bit RGB, whose planar forms take the fast path.
template <class W, int S>
inline typename W::Bytes GatherWide(const std::uint16_t* p) {
    if constexpr (S == 1) {
        return W::LoadBytes(p);
    } else {
        alignas(64) std::uint16_t picked[W::kGroup];
        for (std::int32_t k = 0; k < W::kGroup; ++k) picked[k] = p[static_cast<std::ptrdiff_t>(k) * S];
        return W::LoadBytes(picked);
    }
}

template <class W, int S>
inline void ScatterWide(std::uint16_t* p, typename W::Bytes b) {
    if constexpr (S == 1) {
        W::StoreBytes(p, b);
    } else {
        alignas(64) std::uint16_t spread[W::kGroup];
        W::StoreBytes(spread, b);
        for (std::int32_t k = 0; k < W::kGroup; ++k) p[static_cast<std::ptrdiff_t>(k) * S] = spread[k];
    }
}

}  // namespace
}  // namespace harnox::x86
