// The x86 conversions: the functions of core/conversions.h instantiated per
// instruction set, each in that set's file with that set's flags
// (conversions_sse2.cpp, conversions_avx2.cpp, conversions_avx512.cpp). Call
// one only when SupportedConversions() lists its table.
#pragma once

#include "core/conversions.h"

namespace harnox::x86 {

// The instruction sets' byte primitives; each file defines its own.
struct Sse2Bytes;
struct Avx2Bytes;
struct Avx512Bytes;

template <class Isa>
PackYuy2Function PackYuy2;
template <class Isa>
UnpackYuy2Function UnpackYuy2;
template <class Isa>
SwapRedBlueFunction SwapRedBlue;
template <class Isa>
CopyChannelFunction CopyChannel;

extern template PackYuy2Function PackYuy2<Sse2Bytes>;
extern template UnpackYuy2Function UnpackYuy2<Sse2Bytes>;
extern template SwapRedBlueFunction SwapRedBlue<Sse2Bytes>;
extern template CopyChannelFunction CopyChannel<Sse2Bytes>;

extern template PackYuy2Function PackYuy2<Avx2Bytes>;
extern template UnpackYuy2Function UnpackYuy2<Avx2Bytes>;
extern template SwapRedBlueFunction SwapRedBlue<Avx2Bytes>;
extern template CopyChannelFunction CopyChannel<Avx2Bytes>;

extern template PackYuy2Function PackYuy2<Avx512Bytes>;
extern template UnpackYuy2Function UnpackYuy2<Avx512Bytes>;
extern template SwapRedBlueFunction SwapRedBlue<Avx512Bytes>;
extern template CopyChannelFunction CopyChannel<Avx512Bytes>;

}  // namespace harnox::x86
