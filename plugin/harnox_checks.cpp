#include "plugin/harnox_checks.h"

namespace {

constexpr int kDefaultSpan = 9;
constexpr int kDefaultTol = 2;

bool BadSpan(int span, const HarnoxArguments& a) {
    return span < 5 || span > a.vi.width / 8 || span > a.vi.height / 8 || (span & 1) == 0;
}

bool BadTol(int tol) { return tol > 10 || tol < 1; }

bool HasFlags(int pixelType, int flags) { return (pixelType & flags) == flags; }

// YUY2, YV12, I420 or any type with the RGB bit.
bool SupportedPixelType(int pixelType) {
    return HasFlags(pixelType, CS_YUY2) || HasFlags(pixelType, CS_YV12) ||
           HasFlags(pixelType, CS_I420) || (pixelType & CS_BGR) != 0;
}

struct Check {
    bool (*fails)(const HarnoxArguments&);
    const char* message;
};

}  // namespace

HarnoxArguments ResolveHarnoxArguments(const AVSValue& args, const VideoInfo& vi) {
    HarnoxArguments a{vi, {}};
    harnox::Settings& s = a.settings;
    s.span = args[1].AsInt(kDefaultSpan);
    s.tol = args[2].AsInt(kDefaultTol);
    s.ry = args[3].AsBool(true);
    s.gu = args[4].AsBool(true);
    s.bv = args[5].AsBool(true);
    s.uspan = args[6].AsInt(s.span);
    s.utol = args[7].AsInt(s.tol);
    s.vspan = args[8].AsInt(s.span);
    s.vtol = args[9].AsInt(s.tol);
    return a;
}

const char* FirstFailedCheck(const HarnoxArguments& a) {
    using A = const HarnoxArguments&;
    static constexpr Check kChecks[] = {
        {[](A a) { return !SupportedPixelType(a.vi.pixel_type); },
         "Harnox: This color format is not  supported"},
        {[](A a) { return a.vi.width < 32 || a.vi.height < 32; },
         "Harnox: The frame dimension must be atleast 32 X 32"},
        {[](A a) { return BadSpan(a.settings.span, a); },
         "Harnox:span must be an odd number  between 5 and 1/8 of smaller frame dimension"},
        {[](A a) { return BadTol(a.settings.tol); },
         "Harnox:tol value should be between 1 and 10 "},
        {[](A a) { return BadSpan(a.settings.uspan, a); },
         "Harnox:uspan must be an odd number  between 5 and 1/8 of smaller frame dimension"},
        {[](A a) { return BadTol(a.settings.utol); },
         "Harnox:utol value should be between 1 and 10"},
        {[](A a) { return BadSpan(a.settings.vspan, a); },
         "Harnox:vspan must be an odd number  between 5 and 1/8 of smaller frame dimension"},
        {[](A a) { return BadTol(a.settings.vtol); },
         "Harnox:vtol value should be between 1 and 10"},
        {[](A a) { return !a.settings.ry && !a.settings.gu && !a.settings.bv; },
         "Harnox:At least one of ry, gu, bv must be true"},
    };
    for (const Check& check : kChecks)
        if (check.fails(a)) return check.message;
    return nullptr;
}
