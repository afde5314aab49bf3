/*
 * Turns the command's words into Options. It reads options and their values first, then at least
 * two operands, INPUT and OUTPUT, and then any NAME=VALUE filter arguments. Words are scanned
 * once, left to right. An option's value comes after = in a long option or from the next word, and
 * each malformed word throws UsageError. With --help or --version the operands are not checked.
 * HelpText returns the usage text.
 */
#include "cli/command_line.h"

#include "cli/header_text.h"

namespace harnox {
namespace cli {
namespace {

// The highest value --threads accepts; ParseThreads refuses 0 and 257 alike.
constexpr int kMaxThreads = 256;

// Accepts only a whole number from 1 to kMaxThreads; text ParseInt64 yields nothing for, or any
// value out of range, throws a UsageError quoting the text.
int ParseThreads(const std::string& text) {
    std::optional<std::int64_t> value = ParseInt64(text);
    if (!value || *value < 1 || *value > kMaxThreads) {
        throw UsageError("--threads expects a number from 1 to " + std::to_string(kMaxThreads) +
                         ", got \"" + text + "\"");
    }
    return static_cast<int>(*value);
}

}  // namespace

Options ParseCommandLine(const std::vector<std::string>& words) {
    Options options;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // A lone - names standard input or output, so it counts as an operand; after -- every word
        // does, even one starting with -.
        if (optionsEnded || word == "-" || word.compare(0, 1, "-") != 0) {
            operands.push_back(word);
            continue;
        }
        std::string name = word, value;
        bool hasValue = false;
        std::size_t equals = word.find('=');
        // Only long options split at =: --threads=4 gives name --threads and value 4, while -h=x
        // keeps the whole word as its name and ends as an unknown option.
        if (word.compare(0, 2, "--") == 0 && equals != std::string::npos) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
            hasValue = true;
        }
        // Uses the inline value, or takes the next word and advances i so the loop skips it;
        // --threads as the last word throws.
        auto takeValue = [&]() -> std::string {
            if (hasValue) return value;
            if (i + 1 == words.size()) throw UsageError(name + " needs a value");
            return words[++i];
        };
        // A flag given a value, as in --quiet=1, throws.
        auto noValue = [&]() {
            if (hasValue) throw UsageError(name + " takes no value");
        };
        if (name == "--") {
            noValue();
            optionsEnded = true;
        } else if (name == "--help" || name == "-h") {
            noValue();
            options.help = true;
        } else if (name == "--version") {
            noValue();
            options.version = true;
        } else if (name == "--quiet" || name == "-q") {
            noValue();
            options.quiet = true;
        } else if (name == "--i420") {
            noValue();
            options.i420 = true;
        } else if (name == "--threads") {
            options.threads = ParseThreads(takeValue());
        } else if (name == "--plugin") {
            options.pluginPath = takeValue();
            // An empty path, as from --plugin=, is refused here.
            if (options.pluginPath.empty()) throw UsageError("--plugin needs a path");
        } else {
            throw UsageError("unknown option " + Quote(word));
        }
    }
    // Help and version need no operands, so nothing after this is checked for them.
    if (options.help || options.version) return options;
    if (operands.size() < 2) throw UsageError("INPUT and OUTPUT are required");
    options.input = operands[0];
    options.output = operands[1];
    // Later operands split at their first =: tol=a=b gives name tol and value a=b, while =3 or a
    // word without = throws; repeated names are all kept, in order.
    for (std::size_t i = 2; i < operands.size(); ++i) {
        const std::string& word = operands[i];
        std::size_t equals = word.find('=');
        if (equals == std::string::npos || equals == 0) {
            throw UsageError("expected NAME=VALUE, got " + Quote(word));
        }
        options.named.emplace_back(word.substr(0, equals), word.substr(equals + 1));
    }
    // An empty word passes the - test above as an operand, so it is caught here.
    if (options.input.empty() || options.output.empty()) {
        throw UsageError("INPUT and OUTPUT must not be empty");
    }
    return options;
}

std::string HelpText() {
    return "Usage: harnox [OPTIONS] INPUT OUTPUT [NAME=VALUE]...\n"
           "\n"
           "Filters a Y4M (4:2:0, 4:2:2), PPM (P6) or PAM (P7 RGB, RGB_ALPHA) stream through\n"
           "the Harnox selective mean filter. INPUT and OUTPUT are paths, or - for standard\n"
           "input and output; the output has the input's container and format.\n"
           "\n"
           "Filter arguments (NAME=VALUE):\n"
           "  span=N, uspan=N, vspan=N   odd window length, 5 to 1/8 of the smaller frame\n"
           "                             side (default span 9; uspan, vspan follow span)\n"
           "  tol=N, utol=N, vtol=N      tolerance 1 to 10 (default tol 2; utol, vtol follow tol)\n"
           "  ry=B, gu=B, bv=B           true or false: filter the Y/U/V channels, or blue,\n"
           "                             green, red of RGB (default true)\n"
           "\n"
           "Options:\n"
           "  --threads N    filter N frames at once (default: one per online core)\n"
           "  --i420         4:2:0 input becomes an I420 clip instead of YV12\n"
           "  --plugin PATH  the Harnox module to load (default: the one installed with\n"
           "                 this command, ../lib/harnox/libharnox.so beside its directory)\n"
           "  --quiet        no progress on a terminal\n"
           "  --help         this text\n"
           "  --version      the version\n"
           "\n"
           "Exit status: 0 success, 1 the filter refused the clip or a stream failed, 2 usage.\n";
}

}  // namespace cli
}  // namespace harnox
