/*
 * Builds the table of command-line options. Each entry holds a long name, an optional short name,
 * a value placeholder, help text and a handler that writes into Options. Entries whose placeholder
 * is null have handlers that ignore their value. The table is a function-local static, built once
 * on the first call and shared after that. Value parsers throw UsageError quoting the text they
 * got.
 */
#include "cli/option_table.h"

#include "cli/header_text.h"

namespace harnox {
namespace cli {
namespace {

constexpr int kMaxThreads = 256;

// The value is parsed as 64-bit, so a huge number is range-checked rather than overflowing int.
// For example, "8" gives 8, while "0", "300" and non-numeric text all get the same message.
int ParseThreads(const std::string& text) {
    std::optional<std::int64_t> value = ParseInt64(text);
    if (!value || *value < 1 || *value > kMaxThreads) {
        throw UsageError("--threads expects a number from 1 to " + std::to_string(kMaxThreads) +
                         ", got " + Quote(text));
    }
    return static_cast<int>(*value);
}

FieldMode ParseFields(const std::string& text) {
    // Matching is exact and case-sensitive, so "Auto" is rejected.
    if (text == "auto") return FieldMode::Auto;
    if (text == "on") return FieldMode::On;
    if (text == "off") return FieldMode::Off;
    throw UsageError("--fields expects auto, on or off, got " + Quote(text));
}

}  // namespace

const std::vector<OptionSpec>& OptionTable() {
    static const std::vector<OptionSpec> table = {
        {"--threads", nullptr, "N", "filter N frames at once (default: one per online core)",
         [](const std::string& value, Options& o) { o.threads = ParseThreads(value); }},
        {"--i420", nullptr, nullptr, "4:2:0 input becomes an I420 clip instead of YV12",
         [](const std::string&, Options& o) { o.i420 = true; }},
        {"--fields", nullptr, "MODE",
         "filter interlaced video one field at a time: auto when the\n"
         "stream marks itself interlaced (default), on always, off never",
         [](const std::string& value, Options& o) { o.fields = ParseFields(value); }},
        {"--plugin", nullptr, "PATH",
         "the Harnox module to load (default: the one installed with\n"
         "this command, ../lib/harnox/libharnox.so beside its directory)",
         [](const std::string& value, Options& o) {
             // An empty path is refused. Otherwise the path is stored as given, and it is not
             // checked here.
             if (value.empty()) throw UsageError("--plugin needs a path");
             o.pluginPath = value;
         }},
        {"--quiet", "-q", nullptr, "no progress on a terminal",
         [](const std::string&, Options& o) { o.quiet = true; }},
        {"--help", "-h", nullptr, "this text",
         [](const std::string&, Options& o) { o.help = true; }},
        {"--version", nullptr, nullptr, "the version",
         [](const std::string&, Options& o) { o.version = true; }},
    };
    // Every caller gets the same table, in the order help text lists it.
    return table;
}

}  // namespace cli
}  // namespace harnox
