// The x86 conversions: the functions of core/conversions.h instantiated per
// instruction set, each in that set's file with that set's flags. Call one
// only when SupportedConversions() lists its table.
//
// SSE2 and SSSE3 are built: at 1080p every conversion is bound by memory, and
// AVX2 and AVX-512 versions of the same code measured no faster (see
// Convert/ in bench/core_bench.cpp). SSSE3's byte shuffle pays only for three
// bytes per pixel, which SSE2 takes apart and together in rounds of unpacks.
#pragma once

#include "core/conversions.h"

namespace harnox::x86 {

// The instruction sets' byte primitives; each file defines its own.
struct Sse2Bytes;
struct Ssse3Bytes;

template <class Isa>
PackYuy2Function PackYuy2;
template <class Isa>
UnpackYuy2Function UnpackYuy2;
template <class Isa>
SwapRedBlueFunction SwapRedBlue;
template <class Isa>
SplitRgbFunction SplitRgb;
template <class Isa>
MergeRgbFunction MergeRgb;

extern template PackYuy2Function PackYuy2<Sse2Bytes>;
extern template UnpackYuy2Function UnpackYuy2<Sse2Bytes>;
extern template SwapRedBlueFunction SwapRedBlue<Sse2Bytes>;
extern template SplitRgbFunction SplitRgb<Sse2Bytes>;
extern template MergeRgbFunction MergeRgb<Sse2Bytes>;

extern template PackYuy2Function PackYuy2<Ssse3Bytes>;
extern template UnpackYuy2Function UnpackYuy2<Ssse3Bytes>;
extern template SwapRedBlueFunction SwapRedBlue<Ssse3Bytes>;
extern template SplitRgbFunction SplitRgb<Ssse3Bytes>;
extern template MergeRgbFunction MergeRgb<Ssse3Bytes>;

}  // namespace harnox::x86
