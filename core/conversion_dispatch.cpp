// Chooses the conversions from what the CPU supports, as dispatch.cpp does
// for the line kernels: a pure function of the CPU, nothing cached.
#include "core/conversions.h"

#if defined(__x86_64__) || defined(__i386__)
#define HARNOX_X86_CONVERSIONS 1
#include "core/x86/conversion_sets.h"
#include "core/x86/cpu_features.h"
#endif

namespace harnox {
namespace {

struct ConversionsEntry {
    Conversions conversions;
    bool (*runs)();
};

bool Always() { return true; }

#ifdef HARNOX_X86_CONVERSIONS
template <class Isa>
constexpr Conversions X86Conversions(const char* name) {
    return {name, &x86::PackYuy2<Isa>, &x86::UnpackYuy2<Isa>, &x86::SwapRedBlue<Isa>,
            &x86::CopyChannel<Isa>};
}
#endif

// Slowest first.
constexpr ConversionsEntry kConversions[] = {
    {{"reference", &PackYuy2Reference, &UnpackYuy2Reference, &SwapRedBlueReference,
      &CopyChannelReference},
     &Always},
#ifdef HARNOX_X86_CONVERSIONS
    {X86Conversions<x86::Sse2Bytes>("sse2"), &x86::HasSse2},
#endif
};

}  // namespace

std::vector<Conversions> BuiltConversions() {
    std::vector<Conversions> all;
    for (const ConversionsEntry& entry : kConversions) all.push_back(entry.conversions);
    return all;
}

std::vector<Conversions> SupportedConversions() {
    std::vector<Conversions> all;
    for (const ConversionsEntry& entry : kConversions)
        if (entry.runs()) all.push_back(entry.conversions);
    return all;
}

const Conversions& BestConversions() {
    const ConversionsEntry* best = &kConversions[0];
    for (const ConversionsEntry& entry : kConversions)
        if (entry.runs()) best = &entry;
    return best->conversions;
}

}  // namespace harnox
