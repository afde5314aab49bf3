/*
 * Defines each option's row: its names, what its value is called, its help text, and a function
 * that checks the value and stores it in Options. The parsers here reject a bad value with
 * UsageError; most messages quote what was given. The table is built once, on the first call, and
 * the same vector is returned after that.
 */
#include "cli/command/option_table.h"

#include <utility>

#include "cli/streams/header_text.h"
#include "core/filter_strengths.h"

namespace harnox {
namespace cli {
namespace {

// The ceiling that --threads accepts. The 0 that Options uses for one thread per core cannot be
// typed, since values start at 1.
constexpr int kMaxThreads = 256;

int ParseThreads(const std::string& text) {
    // Text that is not a number and a number out of range get the same message: "0" and "300" are
    // both refused, and "8" gives 8.
    std::optional<std::int64_t> value = ParseInt64(text);
    if (!value || *value < 1 || *value > kMaxThreads) {
        throw UsageError("--threads expects a number from 1 to " + std::to_string(kMaxThreads) +
                         ", got " + Quote(text));
    }
    // The range check above keeps this narrowing cast lossless.
    return static_cast<int>(*value);
}

// Shared by --start and --frames. A count of 0 is accepted, so the -1 that Options uses to mean
// "all frames" cannot be typed.
std::int64_t ParseCount(const char* option, const std::string& text) {
    std::optional<std::int64_t> value = ParseInt64(text);
    if (!value || *value < 0) {
        throw UsageError(std::string(option) + " expects a number of frames, 0 or more, got " +
                         Quote(text));
    }
    return *value;
}

// An empty word is refused rather than stored, because an empty field in Options means the
// writer's default.
std::string NonEmpty(const char* option, const std::string& value) {
    if (value.empty()) throw UsageError(std::string(option) + " needs a value");
    return value;
}

// An encoder setting is a word or a number. Some encoder libraries print a
// value they refuse themselves, past FFmpeg's log and so past any escaping:
// one that could drive the terminal goes no further than here.
std::string EncoderSetting(const char* option, const std::string& value) {
    // A value holding control characters is refused outright rather than escaped, because the
    // encoder may print it unescaped.
    if (HasControls(value))
        throw UsageError(std::string(option) + " takes no control characters, got " + Quote(value));
    return value;
}

// The three words must match exactly, case included.
FieldMode ParseFields(const std::string& text) {
    if (text == "auto") return FieldMode::Auto;
    if (text == "on") return FieldMode::On;
    if (text == "off") return FieldMode::Off;
    throw UsageError("--fields expects auto, on or off, got " + Quote(text));
}

// -y and -n contradict each other in either order.
void SetOverwrite(Overwrite choice, Options& o) {
    // Repeating the same switch is accepted; only the opposite switch, in either order, throws. So
    // "-y -y" works and "-n -y" does not.
    if (o.overwrite != Overwrite::Ask && o.overwrite != choice)
        throw UsageError("-y and -n cannot be given together");
    o.overwrite = choice;
}

std::string ParseStrength(const std::string& text) {
    // A name found in the strength table is kept as typed.
    if (FindStrength(text)) return text;
    std::string names;
    // Builds the list of names for the message: no separator before the first name, " or " before
    // the last, and ", " otherwise. Three names a, b and c read as "a, b or c".
    for (std::size_t i = 0; i < kStrengthCount; ++i) {
        names += i == 0 ? "" : i + 1 == kStrengthCount ? " or " : ", ";
        names += kFilterStrengths[i].name;
    }
    throw UsageError("--strength expects " + names + ", got " + Quote(text));
}

int ParsePort(const std::string& text) {
    // Port 0 is accepted and means any free port.
    std::optional<std::int64_t> value = ParseInt64(text);
    if (!value || *value < 0 || *value > 65535)
        throw UsageError("--port expects a number from 0 to 65535, got " + Quote(text));
    return static_cast<int>(*value);
}

}  // namespace

const std::vector<OptionRow>& OptionTable() {
    // A function-local static, so C++ builds it once, safely even with several threads, on the
    // first call.
    static const std::vector<OptionRow> table = {
        {"--strength", nullptr, "NAME",
         "how hard to filter: one of the strengths above;\n"
         "NAME=VALUE arguments override what it sets",
         [](const std::string& value, Options& o) { o.strength = ParseStrength(value); }},
        {"--threads", nullptr, "N", "filter N frames at once\n(default: one per online core)",
         [](const std::string& value, Options& o) { o.threads = ParseThreads(value); }},
        {"--i420", nullptr, nullptr, "4:2:0 input becomes an I420 clip instead of YV12",
         [](const std::string&, Options& o) { o.i420 = true; }},
        {"--fields", nullptr, "MODE",
         "filter interlaced video one field at a time: auto when the\n"
         "stream marks itself interlaced (default), on always, off never",
         [](const std::string& value, Options& o) { o.fields = ParseFields(value); }},
        {"--plugin", nullptr, "PATH",
         "the Harnox module to load (default: the one\n"
         "installed with this command, libharnox.so in\n"
         "../lib/harnox/ beside its directory)",
         [](const std::string& value, Options& o) {
             // --plugin checks for an empty value itself, with a message naming a path rather than
             // NonEmpty's.
             if (value.empty()) throw UsageError("--plugin needs a path");
             o.pluginPath = value;
         }},
        {"--start", nullptr, "N", "skip the first N frames (read and dropped: exact)",
         [](const std::string& value, Options& o) { o.start = ParseCount("--start", value); }},
        {"--frames", nullptr, "N", "stop after N frames",
         [](const std::string& value, Options& o) { o.frames = ParseCount("--frames", value); }},
        {"--format", nullptr, "NAME",
         "container to write (mkv, mp4, mov, webm, nut, ...;\n"
         "default: from OUTPUT's name; a video file written\n"
         "to - becomes Y4M, or PAM for RGB)",
         [](const std::string& value, Options& o) { o.format = NonEmpty("--format", value); }},
        {"--encoder", nullptr, "NAME", "video encoder (default: the input's codec family, else libx264, libvpx-vp9 for webm)",
         [](const std::string& value, Options& o) { o.encoder = NonEmpty("--encoder", value); }},
        {"--crf", nullptr, "N", "the encoder's constant quality (x264 default: 18)",
         [](const std::string& value, Options& o) {
             // NonEmpty runs first, so an empty --crf reports "needs a value" before any check for
             // control characters.
             o.crf = EncoderSetting("--crf", NonEmpty("--crf", value));
         }},
        {"--preset", nullptr, "NAME", "the encoder's speed preset (x264 default: medium)",
         [](const std::string& value, Options& o) {
             o.preset = EncoderSetting("--preset", NonEmpty("--preset", value));
         }},
        {"--encoder-option", nullptr, "K=V",
         "any other encoder option K, as ffmpeg names it;\n"
         "repeatable",
         [](const std::string& value, Options& o) {
             // The text is split at the first '=', so the value may contain '=' itself:
             // "x264-params=a=1" gives the key "x264-params" and the value "a=1". A leading '='
             // (an empty key) is refused; an empty value is accepted.
             const std::size_t equals = value.find('=');
             if (equals == std::string::npos || equals == 0) {
                 throw UsageError("--encoder-option expects KEY=VALUE, got " + Quote(value));
             }
             // Only the value is checked for control characters; the key is stored as given.
             std::string setting = EncoderSetting("--encoder-option", value.substr(equals + 1));
             // Each use is appended in order, so a key given twice is stored twice.
             o.encoderOptions.emplace_back(value.substr(0, equals), std::move(setting));
         }},
        {"--no-autorotate", nullptr, nullptr,
         "keep frames as stored where the container cannot\n"
         "hold the video's rotation (mkv, webm, ...)",
         [](const std::string&, Options& o) { o.autorotate = false; }},
        {"--overwrite", "-y", nullptr, "replace an existing OUTPUT file without asking",
         [](const std::string&, Options& o) { SetOverwrite(Overwrite::Always, o); }},
        {"--no-overwrite", "-n", nullptr, "never replace an existing OUTPUT file",
         [](const std::string&, Options& o) { SetOverwrite(Overwrite::Never, o); }},
        {"--copy-only", nullptr, nullptr,
         "leave out the input's other streams that the output\n"
         "container cannot hold, instead of re-encoding them",
         [](const std::string&, Options& o) { o.copyOnly = true; }},
        {"--tune", nullptr, nullptr,
         "serve a page for trying the filter's arguments on\n"
         "INPUT's frames in a browser, until interrupted\n"
         "(harnox --tune INPUT [NAME=VALUE]...)",
         [](const std::string&, Options& o) { o.tune = true; }},
        {"--port", nullptr, "N", "the tuning page's port (default: any free one)",
         [](const std::string& value, Options& o) { o.port = ParsePort(value); }},
        {"--open", nullptr, nullptr, "open the tuning page in the desktop's browser",
         [](const std::string&, Options& o) { o.openPage = true; }},
        {"--listen", nullptr, "ADDR",
         "the address the tuning page listens on (default\n"
         "127.0.0.1: this machine alone)",
         [](const std::string& value, Options& o) { o.listen = NonEmpty("--listen", value); }},
        {"--quiet", "-q", nullptr, "no progress on a terminal, no closing summary",
         [](const std::string&, Options& o) { o.quiet = true; }},
        {"--help", "-h", nullptr, "this text",
         [](const std::string&, Options& o) { o.help = true; }},
        {"--version", nullptr, nullptr, "the version",
         [](const std::string&, Options& o) { o.version = true; }},
    };
    return table;
}

}  // namespace cli
}  // namespace harnox
