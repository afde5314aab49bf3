/*
 * Builds a Harnox filter from a script call. It reads the input clip's format, resolves the
 * settings with their defaults, raises the first failed check and then allocates the filter.
 */
#include "plugin/create_harnox.h"

#include <new>

#include "plugin/harnox_checks.h"
#include "plugin/harnox_filter.h"

AVSValue CreateHarnox(AVSValue args, void*, IScriptEnvironment* env) {
    VideoInfo vi;
    {
        const PClip input = args[0].AsClip();
        if (!input) env->ThrowError("Harnox: the first argument must be a clip");
        vi = input->GetVideoInfo();
    }
    const HarnoxArguments a = ResolveHarnoxArguments(args, vi);
    if (const char* message = FirstFailedCheck(a)) env->ThrowError(message);

    // With nothrow, a failed allocation gives null instead of throwing, so it reaches the script
    // as a Harnox error.
    HarnoxFilter* filter = new (std::nothrow) HarnoxFilter(args[0].AsClip(), a.settings, env);
    if (!filter) env->ThrowError("Harnox: not enough memory for the filter");
    return AVSValue(filter);
}
