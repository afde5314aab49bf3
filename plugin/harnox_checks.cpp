#include "plugin/harnox_checks.h"

HarnoxArguments ResolveHarnoxArguments(const AVSValue& args, const VideoInfo& vi) {
    using harnox::kFilterParameters;
    HarnoxArguments a{vi, {}};
    harnox::Settings& s = a.settings;
    // Position 0 is the clip; a parameter follows only earlier ones, so its
    // leader is resolved by the time it is read.
    for (std::size_t i = 0; i < harnox::kParameterCount; ++i) {
        const harnox::FilterParameter& p = kFilterParameters[i];
        const AVSValue& given = args[static_cast<int>(i) + 1];
        if (p.kind == harnox::ParameterKind::Switch) {
            const bool fallback = p.follows >= 0 ? s.*kFilterParameters[p.follows].flag
                                                 : harnox::DefaultOf(p.kind) != 0;
            s.*p.flag = given.AsBool(fallback);
        } else {
            const int fallback = p.follows >= 0 ? s.*kFilterParameters[p.follows].number
                                                : harnox::DefaultOf(p.kind);
            s.*p.number = given.AsInt(fallback);
        }
    }
    return a;
}

const char* FirstFailedCheck(const HarnoxArguments& a) {
    return harnox::FirstFailedCheck({a.vi.pixel_type, a.vi.width, a.vi.height}, a.settings);
}
