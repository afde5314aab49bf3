/*
 * Checks and resolves the filter's arguments against the table in filter_parameters.h.
 * ResolveSettings fills each parameter in table order from a given value, from its leader's
 * resolved value or from its kind's fallback. FirstFailedCheck then tests the pixel type, the
 * frame size, each parameter's range in table order and finally the switches, and returns the
 * first failing message or null. AllowedWindows and KindHelpText turn a kind's row into a frame's
 * window range and into help text.
 */
#include "core/filter_parameters.h"

#include <utility>

#include "core/pixel_type.h"

namespace harnox {
namespace {

// A Tolerance must lie in 1 .. 10, a Window must pass WindowFits, and a Switch always passes.
bool InRange(const FilterParameter& p, std::int32_t width, std::int32_t height,
             const Settings& s) {
    const ParameterKindRow& kind = KindRow(p.kind);
    switch (p.kind) {
        case ParameterKind::Window:
            return WindowFits(s.*p.number, width, height);
        case ParameterKind::Tolerance:
            return s.*p.number >= kind.least && s.*p.number <= kind.most;
        case ParameterKind::Switch:
            return true;
    }
    return true;
}

// YUY2, YV12, I420 or any type with the RGB bit of the version-2 interface;
// and the later interface's layouts of 8 to 16-bit samples.
bool SupportedPixelType(std::int32_t type) {
    if (pixel::IsWideLayout(type)) return true;
    // An RGB type passes only when none of the sample-bit, one-bit-fewer or planar bits is set.
    const bool laterBits =
        (type & (pixel::kSampleBitsMask | pixel::kOneBitFewer | pixel::kPlanar)) != 0;
    return pixel::IsYUY2(type) || pixel::IsPlanar420(type) || (pixel::IsRGB(type) && !laterBits);
}

bool AnySwitchOn(const Settings& s) {
    // The kind is tested first because number rows hold a null flag pointer.
    for (const FilterParameter& p : kFilterParameters)
        if (p.kind == ParameterKind::Switch && s.*p.flag) return true;
    return false;
}

}  // namespace

WindowRange AllowedWindows(std::int32_t width, std::int32_t height) {
    const ParameterKindRow& w = KindRow(ParameterKind::Window);
    // Example: 1920 x 1080 gives 1080 / 8 = 135, which is already odd; 720 x 576 gives 72, which
    // rounds down to 71; a side of 32 gives 3, below 5, so there are no windows.
    const std::int32_t limit = (width < height ? width : height) / w.sideDivisor;
    return {w.least, limit % 2 == 0 ? limit - 1 : limit};
}

Settings ResolveSettings(const GivenValues& given) {
    Settings s;
    // A parameter follows only earlier ones, so its leader is resolved by the
    // time it is read.
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        const FilterParameter& p = kFilterParameters[i];
        if (p.kind == ParameterKind::Switch) {
            // Example: uspan left empty follows span, so a given span of 7 makes uspan 7.
            const bool fallback =
                p.follows >= 0 ? s.*kFilterParameters[p.follows].flag : DefaultOf(p.kind) != 0;
            // Any nonzero given value counts as true.
            s.*p.flag = given[i] ? *given[i] != 0 : fallback;
        } else {
            const std::int32_t fallback =
                p.follows >= 0 ? s.*kFilterParameters[p.follows].number : DefaultOf(p.kind);
            s.*p.number = given[i].value_or(fallback);
        }
    }
    return s;
}

const char* FirstFailedCheck(const ClipShape& clip, const Settings& settings) {
    if (!SupportedPixelType(clip.pixelType)) return kPixelTypeMessage;
    return FirstFailedCheck(clip.width, clip.height, settings);
}

const char* FirstFailedCheck(std::int32_t width, std::int32_t height, const Settings& settings) {
    if (width < kSmallestSide || height < kSmallestSide) return kFrameSizeMessage;
    for (const FilterParameter& p : kFilterParameters)
        if (!InRange(p, width, height, settings)) return p.message;
    if (!AnySwitchOn(settings)) return kNoChannelMessage;
    return nullptr;
}

std::string KindHelpText(const ParameterKindRow& kind) {
    const std::pair<const char*, std::int32_t> numbers[] = {
        {"{least}", kind.least}, {"{most}", kind.most}, {"{divisor}", kind.sideDivisor}};
    std::string help = kind.help;
    for (const auto& [mark, value] : numbers) {
        // The search restarts from the beginning after each replacement, so every occurrence of a
        // mark is replaced.
        for (std::size_t at = help.find(mark); at != std::string::npos; at = help.find(mark))
            help.replace(at, std::string(mark).size(), std::to_string(value));
    }
    return help;
}

}  // namespace harnox
