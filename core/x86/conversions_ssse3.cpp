// The conversions with SSSE3's byte shuffle, which puts each byte of three
// bytes per pixel in its place at once where SSE2 takes four rounds of
// unpacks. The rest is SSE2's.
#include <tmmintrin.h>

#include "core/x86/conversions.h"
#include "core/x86/sse2_bytes.h"

namespace harnox::x86 {
namespace {

// A pshufb control: byte i of the result is byte at[i] of the source, or
// zero where at[i] is negative.
struct Shuffle {
    alignas(16) std::int8_t at[16];
};

// Channel k of 16 three-byte pixels, from the pixels' register r.
constexpr Shuffle SplitShuffle(int k, int r) {
    Shuffle s{};
    for (int j = 0; j < 16; ++j) {
        const int from = 3 * j + k;
        s.at[j] = static_cast<std::int8_t>(from / 16 == r ? from % 16 : -128);
    }
    return s;
}

// Register r of 16 three-byte pixels, from channel k.
constexpr Shuffle MergeShuffle(int r, int k) {
    Shuffle s{};
    for (int i = 0; i < 16; ++i) {
        const int to = 16 * r + i;
        s.at[i] = static_cast<std::int8_t>(to % 3 == k ? to / 3 : -128);
    }
    return s;
}

constexpr Shuffle kSplit[3][3] = {
    {SplitShuffle(0, 0), SplitShuffle(0, 1), SplitShuffle(0, 2)},
    {SplitShuffle(1, 0), SplitShuffle(1, 1), SplitShuffle(1, 2)},
    {SplitShuffle(2, 0), SplitShuffle(2, 1), SplitShuffle(2, 2)}};
constexpr Shuffle kMerge[3][3] = {
    {MergeShuffle(0, 0), MergeShuffle(0, 1), MergeShuffle(0, 2)},
    {MergeShuffle(1, 0), MergeShuffle(1, 1), MergeShuffle(1, 2)},
    {MergeShuffle(2, 0), MergeShuffle(2, 1), MergeShuffle(2, 2)}};

__m128i Shuffled(__m128i r, const Shuffle& s) {
    return _mm_shuffle_epi8(r, _mm_load_si128(reinterpret_cast<const __m128i*>(s.at)));
}

// One register from three, each through its own shuffle.
__m128i Gathered(const __m128i (&from)[3], const Shuffle (&by)[3]) {
    return _mm_or_si128(_mm_or_si128(Shuffled(from[0], by[0]), Shuffled(from[1], by[1])),
                        Shuffled(from[2], by[2]));
}

}  // namespace

struct Ssse3Bytes : Sse2Primitives {
    static void Deinterleave3(Reg w0, Reg w1, Reg w2, Reg* a, Reg* b, Reg* c) {
        const Reg pixels[3] = {w0, w1, w2};
        *a = Gathered(pixels, kSplit[0]);
        *b = Gathered(pixels, kSplit[1]);
        *c = Gathered(pixels, kSplit[2]);
    }
    static void Interleave3(Reg a, Reg b, Reg c, Reg* w0, Reg* w1, Reg* w2) {
        const Reg channels[3] = {a, b, c};
        *w0 = Gathered(channels, kMerge[0]);
        *w1 = Gathered(channels, kMerge[1]);
        *w2 = Gathered(channels, kMerge[2]);
    }
};

template PackYuy2Function PackYuy2<Ssse3Bytes>;
template UnpackYuy2Function UnpackYuy2<Ssse3Bytes>;
template SwapRedBlueFunction SwapRedBlue<Ssse3Bytes>;
template SplitRgbFunction SplitRgb<Ssse3Bytes>;
template MergeRgbFunction MergeRgb<Ssse3Bytes>;

}  // namespace harnox::x86
