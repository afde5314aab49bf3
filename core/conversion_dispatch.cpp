// Chooses the conversions from what the CPU supports, as dispatch.cpp does
// for the line kernels: a pure function of the CPU, nothing cached.
#include "core/conversions.h"

#include "core/dispatch_table.h"

#if defined(__x86_64__) || defined(__i386__)
#define HARNOX_X86_CONVERSIONS 1
#include "core/x86/conversion_sets.h"
#include "core/x86/cpu_features.h"
#endif

namespace harnox {
namespace {

#ifdef HARNOX_X86_CONVERSIONS
template <class Isa>
constexpr Conversions X86Conversions(const char* name) {
    return {name,
            &x86::PackYuy2<Isa>,
            &x86::UnpackYuy2<Isa>,
            &x86::SwapRedBlue<Isa>,
            &x86::SplitRgb<Isa>,
            &x86::MergeRgb<Isa>};
}
#endif

// Slowest first.
constexpr DispatchEntry<Conversions> kConversions[] = {
    {{"reference", &PackYuy2Reference, &UnpackYuy2Reference, &SwapRedBlueReference,
      &SplitRgbReference, &MergeRgbReference},
     &RunsAnywhere},
#ifdef HARNOX_X86_CONVERSIONS
    {X86Conversions<x86::Sse2Bytes>("sse2"), &x86::HasSse2},
    {X86Conversions<x86::Ssse3Bytes>("ssse3"), &x86::HasSsse3},
#endif
};

}  // namespace

std::vector<Conversions> BuiltConversions() { return BuiltItems(kConversions); }

std::vector<Conversions> SupportedConversions() { return SupportedItems(kConversions); }

const Conversions& BestConversions() { return BestItem(kConversions); }

}  // namespace harnox
