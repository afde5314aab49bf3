/*
 * Builds the JSON the tuning page reads: the clip's facts, the parameter table with each
 * parameter's range, default and the parameter it follows, the named strengths with their resolved
 * values, and per-channel shares of replaced samples. ResolvedValues turns name/value arguments
 * into one value per parameter, and it serves the starting values, the defaults and every
 * strength, so the page shows the numbers a run would give the module. Every string goes out
 * through Quoted, so names and help text stay valid JSON.
 */
#include "cli/tune/clip_json.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/filter_strengths.h"
#include "cli/tune/frame_samples.h"

namespace harnox {
namespace tune {
namespace {

bool SameNameAnyCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::int32_t ReadValue(const std::string& text, ParameterKind kind) {
    // A switch is on only for true in any case or 1, so yes reads as 0; other kinds go through
    // strtol, which stops at the first non-digit (12px reads as 12) and gives 0 when no digits
    // lead.
    if (kind == ParameterKind::Switch) return SameNameAnyCase(text, "true") || text == "1";
    return static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
}

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The kind's help with its numbers in place, on one line.
std::string HelpOf(const ParameterKindRow& kind) {
    std::string help = KindHelpText(kind);
    for (char& c : help)
        if (c == '\n') c = ' ';
    return help;
}

std::string ValuesJson(const std::array<std::int32_t, kParameterCount>& values) {
    std::string json = "{";
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        const FilterParameter& p = kFilterParameters[i];
        // Switches are written as JSON booleans and every other kind as a number, keyed by the
        // parameter's name in table order.
        json += (i ? ", " : "") + Quoted(p.name) + ": ";
        json += p.kind == ParameterKind::Switch ? (values[i] ? "true" : "false")
                                                : std::to_string(values[i]);
    }
    return json + "}";
}

std::string ParametersJson(const ClipFacts& facts) {
    // Defaults come from resolving no arguments, so a parameter that follows another shows that
    // parameter's default rather than its own kind's.
    const std::array<std::int32_t, kParameterCount> defaults = ResolvedValues({});
    // A window's upper bound comes from the frame the filter sees, which can be a field rather
    // than the whole clip.
    const WindowRange windows = AllowedWindows(facts.filterWidth, facts.filterHeight);
    std::string json = "[";
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        const FilterParameter& p = kFilterParameters[i];
        const ParameterKindRow& kind = KindRow(p.kind);
        const bool window = p.kind == ParameterKind::Window;
        const char* kindName = window ? "window" : p.kind == ParameterKind::Switch ? "switch" : "tolerance";
        // Windows step by 2 and other kinds by 1; follows names the parameter whose value this one
        // takes when unset, or is null.
        json += std::string(i ? ", " : "") + "{\"name\": " + Quoted(p.name) +
                ", \"kind\": " + Quoted(kindName) +
                ", \"default\": " + std::to_string(defaults[i]) +
                ", \"least\": " + std::to_string(kind.least) +
                ", \"most\": " + std::to_string(window ? windows.largest : kind.most) +
                ", \"step\": " + (window ? "2" : "1") +
                ", \"follows\": " +
                (p.follows >= 0 ? Quoted(kFilterParameters[p.follows].name) : std::string("null")) +
                ", \"help\": " + Quoted(HelpOf(kind)) + "}";
    }
    return json + "]";
}

std::string StrengthsJson() {
    std::string json = "[";
    for (std::size_t s = 0; s < kStrengthCount; ++s) {
        const FilterStrength& strength = kFilterStrengths[s];
        NamedValues sets;
        // A strength lists only the parameters it sets; resolving them fills in the rest, so each
        // strength goes out as a complete set of values.
        for (std::size_t i = 0; i < strength.count; ++i)
            sets.emplace_back(strength.values[i].parameter, std::to_string(strength.values[i].value));
        json += std::string(s ? ", " : "") + "{\"name\": " + Quoted(strength.name) +
                ", \"values\": " + ValuesJson(ResolvedValues(sets)) + "}";
    }
    return json + "]";
}

std::string ChannelNamesJson(const ClipFacts& facts) {
    std::string json = "[";
    bool first = true;
    for (const ChannelPlace& c : FilteredChannels(facts.format, facts.width, facts.height)) {
        json += (first ? "" : ", ") + Quoted(c.name);
        first = false;
    }
    return json + "]";
}

}  // namespace

std::array<std::int32_t, kParameterCount> ResolvedValues(const NamedValues& arguments) {
    std::array<std::int32_t, kParameterCount> values{};
    for (std::size_t i = 0; i < kParameterCount; ++i) {
        const FilterParameter& p = kFilterParameters[i];
        // A follower starts from the value already resolved for the parameter it follows, given
        // arguments included, which needs follows to name an earlier entry. With entry 3 following
        // entry 1, setting entry 1 to 7 gives entry 3 a 7 too unless entry 3 is named itself.
        values[i] = p.follows >= 0 ? values[static_cast<std::size_t>(p.follows)] : DefaultOf(p.kind);
        // Names match in any case, and when one is given more than once the last one wins.
        for (const auto& [name, text] : arguments)
            if (SameNameAnyCase(name, p.name)) values[i] = ReadValue(text, p.kind);
    }
    return values;
}

// An unknown frame count (-1) goes out as null, and the values are the starting arguments
// resolved, so the page opens on what a run would use.
std::string ClipJson(const ClipFacts& facts) {
    return "{\"input\": " + Quoted(facts.input) +
           ", \"width\": " + std::to_string(facts.width) +
           ", \"height\": " + std::to_string(facts.height) +
           ", \"format\": " + Quoted(facts.formatName) +
           ", \"bits\": " + std::to_string(facts.format.bits) +
           ", \"channels\": " + ChannelNamesJson(facts) +
           ", \"frames\": " + (facts.frames >= 0 ? std::to_string(facts.frames) : "null") +
           ", \"rate\": {\"num\": " + std::to_string(facts.rateNum) +
           ", \"den\": " + std::to_string(facts.rateDen) + "}" +
           ", \"parameters\": " + ParametersJson(facts) +
           ", \"strengths\": " + StrengthsJson() +
           ", \"defaultStrength\": " + Quoted(facts.defaultStrength) +
           ", \"values\": " + ValuesJson(ResolvedValues(facts.starting)) + "}";
}

std::string StatsJson(std::int64_t frame, const std::vector<std::string>& names,
                      const std::vector<double>& shares) {
    std::string json = "{\"frame\": " + std::to_string(frame) + ", \"channels\": [";
    // Only as many entries as both lists hold are written, each share with six decimals: 0.4213 as
    // 0.421300.
    for (std::size_t i = 0; i < names.size() && i < shares.size(); ++i) {
        char share[32];
        std::snprintf(share, sizeof share, "%.6f", shares[i]);
        json += std::string(i ? ", " : "") + "{\"name\": " + Quoted(names[i]) +
                ", \"replaced\": " + share + "}";
    }
    return json + "]}";
}

}  // namespace tune
}  // namespace harnox
