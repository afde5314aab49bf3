// The runtime's argument binding: a parameter string, positional values and
// NAME=VALUE words. Lines of the input: the parameter string, then one letter
// per positional value (c i b f s; anything else is an undefined value), then
// one word per line. The command checks the words before it calls the
// function, so the two must agree on every call; and a function must only
// ever see arguments that fit its parameter string.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "cli/command/command_line.h"
#include "cli/command/named_arguments.h"
#include "host/parameters.h"
#include "host/script_environment.h"
#include "memory_clip.h"

namespace {

using harnox::host::Parameter;

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

bool Fits(const AVSValue& value, char type) {
    switch (type) {
        case 'c': return value.IsClip();
        case 'i': return value.IsInt();
        case 'b': return value.IsBool();
        case 'f': return value.IsFloat() && !value.IsInt();  // ints arrive as floats
        case 's': return value.IsString();
        default: return false;
    }
}

struct Call {
    std::vector<Parameter> params;
    bool applied = false;
};

AVSValue Apply(AVSValue args, void* userData, IScriptEnvironment*) {
    Call& call = *static_cast<Call*>(userData);
    call.applied = true;
    if (!args.IsArray() || args.ArraySize() != static_cast<int>(call.params.size()))
        Finding("the arguments are not one value per parameter");
    for (std::size_t i = 0; i < call.params.size(); ++i) {
        const AVSValue& value = args[static_cast<int>(i)];
        if (!value.Defined() ? !call.params[i].optional : !Fits(value, call.params[i].type))
            Finding("an argument does not fit its parameter");
    }
    return AVSValue(0);
}

std::vector<std::string> Lines(const std::uint8_t* data, std::size_t size) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            lines.emplace_back();
        } else {
            lines.back() += static_cast<char>(data[i]);
        }
    }
    return lines;
}

AVSValue Positional(char kind, const PClip& clip) {
    switch (kind) {
        case 'c': return AVSValue(clip);
        case 'i': return AVSValue(7);
        case 'b': return AVSValue(true);
        case 'f': return AVSValue(0.5);
        case 's': return AVSValue("text");
        default: return AVSValue();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::vector<std::string> lines = Lines(data, size);
    // The function is registered by C string, as a module registers it.
    const std::string paramString = lines[0].c_str();
    VideoInfo vi;
    vi.width = 8;
    vi.height = 8;
    vi.pixel_type = CS_YV12;
    vi.num_frames = 1;
    PClip clip = new harnox::test::MemoryClip(vi, {});
    std::vector<AVSValue> positional;
    if (lines.size() > 1)
        for (char kind : lines[1]) positional.push_back(Positional(kind, clip));
    std::vector<std::pair<std::string, std::string>> named;
    for (std::size_t i = 2; i < lines.size(); ++i) {
        const std::size_t equals = lines[i].find('=');
        named.emplace_back(lines[i].substr(0, equals),
                           equals == std::string::npos ? "" : lines[i].substr(equals + 1));
    }

    Call call;
    bool parsed = true;
    try {
        call.params = harnox::host::ParseParameters("F", paramString);
    } catch (const harnox::host::BindError&) {
        parsed = false;
    }
    harnox::host::ScriptEnvironment env;
    env.AddFunction("F", paramString.c_str(), Apply, &call);

    bool checked = true;
    try {
        harnox::cli::CheckNamedArguments(*env.FindFunction("F"), named);
    } catch (const harnox::cli::UsageError&) {
        checked = false;
    }
    if (!parsed && checked) Finding("the words were accepted for a parameter string that fails");

    bool bound = true;
    try {
        env.InvokeWithText("F", positional, named);
    } catch (const harnox::host::BindError&) {
        bound = false;
    }
    if (bound != call.applied) Finding("a bound call did not reach the function, or a failed one did");
    if (bound && !checked) Finding("the command refuses words that the binding takes");
    // With the clip alone in front, as the command calls it, accepted words
    // must bind whenever the clip fits the first parameter and nothing else
    // is required.
    bool onlyClipRequired = parsed && !call.params.empty() && call.params[0].type == 'c' &&
                            call.params[0].name.empty();
    for (std::size_t i = 1; onlyClipRequired && i < call.params.size(); ++i)
        onlyClipRequired = call.params[i].optional;
    if (onlyClipRequired && checked) {
        call.applied = false;
        try {
            env.InvokeWithText("F", {AVSValue(clip)}, named);
        } catch (const harnox::host::BindError&) {
            Finding("the binding refuses words that the command accepts");
        }
    }
    return 0;
}
