// The line pass in 128-bit SSE4.1 lanes, the x86-64 baseline kernel. Built
// with -msse4.1; reached only through the dispatcher after the CPU check.
#include <immintrin.h>

#include "core/x86/kernel.h"

namespace harnox::x86 {
namespace {

// 8 lanes of 16 bits.
struct Sse41Ops16 {
    using Reg = __m128i;
    using Mask = __m128i;
    static Reg Zero() { return _mm_setzero_si128(); }
    // The count is cut to 16 bits, so every value with the same low 16 bits gives the same lanes;
    // the lanes are then read unsigned.
    static Reg Broadcast(std::int32_t x) { return _mm_set1_epi16(static_cast<short>(x)); }
    static Reg Load(const std::uint16_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static void Store(std::uint16_t* p, Reg x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }
    static Reg Add(Reg a, Reg b) { return _mm_add_epi16(a, b); }
    static Reg Sub(Reg a, Reg b) { return _mm_sub_epi16(a, b); }
    static Reg SubSat(Reg a, Reg b) { return _mm_subs_epu16(a, b); }
    static Reg Or(Reg a, Reg b) { return _mm_or_si128(a, b); }
    static Reg MulLo(Reg a, Reg b) { return _mm_mullo_epi16(a, b); }
    // The quotient step of the division by the span: the unsigned high half of x * m, shifted
    // right logically by the count in the low 64 bits of s.
    static Reg MulHiShift(Reg x, Reg m, __m128i s) { return _mm_srl_epi16(_mm_mulhi_epu16(x, m), s); }
    // Unsigned a - b saturates to zero exactly when a <= b. With b = 7: a = 5 gives 0, so the lane
    // is all ones; a = 9 gives 2, so the lane is zero.
    static Mask LessEq(Reg a, Reg b) { return _mm_cmpeq_epi16(_mm_subs_epu16(a, b), _mm_setzero_si128()); }
    // blendv takes its second operand in bytes whose top bit is set. The operands are swapped so
    // that a comes where m is set, and m's lanes are all ones or all zeros, so both bytes of a
    // lane follow together.
    static Reg Select(Mask m, Reg a, Reg b) { return _mm_blendv_epi8(b, a, m); }
    // A lane's first sample is its low byte, because memory is little-endian.
    static Reg EvenSamples(Reg w) { return _mm_and_si128(w, _mm_set1_epi16(0xFF)); }
    static Reg OddSamples(Reg w) { return _mm_srli_epi16(w, 8); }
    static Reg JoinSamples(Reg low, Reg high) { return _mm_or_si128(low, _mm_slli_epi16(high, 8)); }
    // maddubs multiplies each unsigned byte by a signed 1 and adds neighbouring pairs, so a lane
    // holds low byte + high byte. That is at most 510, so it never saturates.
    static Reg PairSums(Reg w) { return _mm_maddubs_epi16(w, _mm_set1_epi8(1)); }
};

// 4 lanes of 32 bits. LessEq keeps the greater-than mask and Select reads it
// the other way round: the instruction set compares only for greater.
struct Sse41Ops32 {
    using Reg = __m128i;
    struct Mask {
        __m128i greater;
    };
    static Reg Zero() { return _mm_setzero_si128(); }
    static Reg Broadcast(std::int32_t x) { return _mm_set1_epi32(x); }
    static Reg Load(const std::uint32_t* p) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    }
    static void Store(std::uint32_t* p, Reg x) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), x); }
    static Reg Add(Reg a, Reg b) { return _mm_add_epi32(a, b); }
    static Reg Sub(Reg a, Reg b) { return _mm_sub_epi32(a, b); }
    static Reg Abs(Reg a) { return _mm_abs_epi32(a); }
    static Reg MulLo(Reg a, Reg b) { return _mm_mullo_epi32(a, b); }
    // The odd lanes' products land in place; the even ones' move down.
    static Reg MulHi(Reg a, Reg b) {
        // mul_epu32 multiplies only lanes 0 and 2 into 64-bit products; shifting right by 32 moves
        // their high halves down into those lanes.
        const __m128i even = _mm_srli_epi64(_mm_mul_epu32(a, b), 32);
        // Lanes 1 and 3 are shifted down to be multiplied, and the high halves of their products
        // already sit in lanes 1 and 3.
        const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
        // 0xCC picks 16-bit words 2, 3, 6 and 7, which are lanes 1 and 3, from odd.
        return _mm_blend_epi16(even, odd, 0xCC);
    }
    static Reg DivideByReciprocal(Reg x, Reg r) {
        // The int-to-float conversion is signed, and cvtt truncates the product toward zero.
        return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(x), _mm_castsi128_ps(r)));
    }
    // The compare is signed, so the two inputs are taken as signed 32-bit values.
    static Mask LessEq(Reg a, Reg b) { return {_mm_cmpgt_epi32(a, b)}; }
    static Reg Select(Mask m, Reg a, Reg b) { return _mm_blendv_epi8(a, b, m.greater); }
    // 0xAA zeroes words 1, 3, 5 and 7, which leaves the low 16 bits, the first sample, of each
    // 32-bit lane.
    static Reg EvenSamples(Reg w) { return _mm_blend_epi16(w, _mm_setzero_si128(), 0xAA); }
    static Reg OddSamples(Reg w) { return _mm_srli_epi32(w, 16); }
    static Reg JoinSamples(Reg even, Reg odd) { return _mm_or_si128(even, _mm_slli_epi32(odd, 16)); }
    // Two 16-bit samples add up to at most 131070, which fits in a 32-bit lane.
    static Reg PairSums(Reg w) { return _mm_add_epi32(EvenSamples(w), OddSamples(w)); }
};

// 16 sums of up to 16 bits in two registers.
struct Sse41Lanes16 : Bytes16, Accumulators<Sse41Ops16, std::uint16_t, 2> {
    static constexpr std::int32_t kMaxDirectSpan = 9;
    static V Widen(__m128i b) {
        // part[0] holds samples 0-7, zero-extended by cvtepu8; part[1] holds 8-15, interleaved
        // with zero bytes.
        return {{_mm_cvtepu8_epi16(b), _mm_unpackhi_epi8(b, _mm_setzero_si128())}};
    }
    // packus saturates: lanes above 255 give 255, and lanes that are negative when read signed
    // give 0.
    static __m128i Narrow(V v) { return _mm_packus_epi16(v.part[0], v.part[1]); }

    // Three shift-and-add steps, by 1, 2 and 4 lanes. For eight ones: 1,2,2,2,... then
    // 1,2,3,4,4,... then 1..8.
    static __m128i PrefixOf8(__m128i x) {
        x = _mm_add_epi16(x, _mm_slli_si128(x, 2));
        x = _mm_add_epi16(x, _mm_slli_si128(x, 4));
        return _mm_add_epi16(x, _mm_slli_si128(x, 8));
    }
    // Every 16-bit lane takes bytes 14 and 15, so lane 7 is broadcast to all lanes.
    static __m128i LastOf8(__m128i x) { return _mm_shuffle_epi8(x, _mm_set1_epi16(0x0F0E)); }
    static V Prefix(V x) {
        const __m128i low = PrefixOf8(x.part[0]);
        // The second register's prefix is offset by the first register's total; sums wrap mod
        // 2^16.
        return {{low, _mm_add_epi16(PrefixOf8(x.part[1]), LastOf8(low))}};
    }
    static V Last(V x) {
        // Lane 15 goes into both registers, so Add can use it as the carry for the next block.
        const __m128i last = LastOf8(x.part[1]);
        return {{last, last}};
    }
    static __m128i LowHalf(V v) { return v.part[0]; }
    static __m128i HighHalf(V v) { return v.part[1]; }
};

// 16 sums of up to 32 bits in four registers.
struct Sse41Sums32 : Accumulators<Sse41Ops32, std::uint32_t, 4> {
    // running carries the total so far from one register to the next, in sample order from part[0]
    // to part[3].
    static V Prefix(V x) {
        __m128i running = _mm_setzero_si128();
        for (int i = 0; i < 4; ++i) {
            __m128i y = x.part[i];
            y = _mm_add_epi32(y, _mm_slli_si128(y, 4));
            y = _mm_add_epi32(y, _mm_slli_si128(y, 8));
            y = _mm_add_epi32(y, running);
            // 0xFF copies lane 3, the register's total, into every lane.
            running = _mm_shuffle_epi32(y, 0xFF);
            x.part[i] = y;
        }
        return x;
    }
    static V Last(V x) {
        const __m128i last = _mm_shuffle_epi32(x.part[3], 0xFF);
        return {{last, last, last, last}};
    }
};

// For spans past 257.
struct Sse41Lanes32 : Bytes16, Sse41Sums32 {
    static V Widen(__m128i b) {
        // Each cvtepu8_epi32 widens 4 bytes; the byte shifts bring bytes 4-7, 8-11 and 12-15 down
        // in turn.
        return {{_mm_cvtepu8_epi32(b), _mm_cvtepu8_epi32(_mm_srli_si128(b, 4)),
                 _mm_cvtepu8_epi32(_mm_srli_si128(b, 8)), _mm_cvtepu8_epi32(_mm_srli_si128(b, 12))}};
    }
    static __m128i Narrow(V v) {
        // The 32-to-16 pack saturates first, then the 16-to-8 pack, and sample order is kept.
        return _mm_packus_epi16(_mm_packus_epi32(v.part[0], v.part[1]),
                                _mm_packus_epi32(v.part[2], v.part[3]));
    }
};

// 16 wide samples in two registers.
struct Sse41WideSamples {
    using Sample = std::uint16_t;
    static constexpr std::int32_t kGroup = 16;
    struct Bytes {
        __m128i part[2];
    };
    static Bytes LoadBytes(const std::uint16_t* p) {
        return {{_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8))}};
    }
    static void StoreBytes(std::uint16_t* p, Bytes b) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p), b.part[0]);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p + 8), b.part[1]);
    }
    template <int S>
    static Bytes Gather(const std::uint16_t* p, Step<S>) { return GatherWide<Sse41WideSamples, S>(p); }
    template <int S>
    static void Scatter(std::uint16_t* p, Bytes b, Step<S>) {
        ScatterWide<Sse41WideSamples, S>(p, b);
    }
};

struct Sse41WideLanes : Sse41WideSamples, Sse41Sums32 {
    static constexpr std::int32_t kMaxDirectSpan = 7;
    // After JoinSamples each register holds 8 samples in order, so parts 0-1 are the first kGroup
    // results and parts 2-3 the next ones.
    static Bytes LowHalf(V v) { return {{v.part[0], v.part[1]}}; }
    static Bytes HighHalf(V v) { return {{v.part[2], v.part[3]}}; }
    static V Widen(Bytes b) {
        // The order here is by parity: part[0] holds samples 0, 2, 4, 6 and part[1] holds 1, 3, 5,
        // 7. Narrow joins them back, so Narrow(Widen(b)) is b.
        return {{Ops::EvenSamples(b.part[0]), Ops::OddSamples(b.part[0]),
                 Ops::EvenSamples(b.part[1]), Ops::OddSamples(b.part[1])}};
    }
    static Bytes Narrow(V v) {
        return {{Ops::JoinSamples(v.part[0], v.part[1]), Ops::JoinSamples(v.part[2], v.part[3])}};
    }
};

}  // namespace

// The lane types of this instruction set, bundled for the kernel templates.
struct Sse41 {
    using Lanes16 = Sse41Lanes16;
    using Lanes32 = Sse41Lanes32;
    using WideLanes = Sse41WideLanes;
};

// These explicit instantiations emit the kernels' code in this file.
template FilterLinesKernel Kernel<Sse41>;
template FilterWideLinesKernel WideKernel<Sse41>;

}  // namespace harnox::x86
