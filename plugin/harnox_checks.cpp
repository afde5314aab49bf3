/*
 * Turns the host's argument array into resolved settings, and passes the clip's format and size
 * with them to the core's checks.
 */
#include "plugin/harnox_checks.h"

HarnoxArguments ResolveHarnoxArguments(const AVSValue& args, const VideoInfo& vi) {
    using harnox::kFilterParameters;
    // Position 0 is the clip.
    harnox::GivenValues given;
    for (std::size_t i = 0; i < harnox::kParameterCount; ++i) {
        const AVSValue& value = args[static_cast<int>(i) + 1];
        if (kFilterParameters[i].kind == harnox::ParameterKind::Switch) {
            // A switch is stored as 1 or 0. A value of the wrong type leaves its slot unset, so
            // ResolveSettings gives it the default.
            if (value.IsBool()) given[i] = value.AsBool() ? 1 : 0;
        } else if (value.IsInt()) {
            given[i] = value.AsInt();
        }
    }
    return {vi, harnox::ResolveSettings(given)};
}

const char* FirstFailedCheck(const HarnoxArguments& a) {
    return harnox::FirstFailedCheck({a.vi.pixel_type, a.vi.width, a.vi.height}, a.settings);
}
