#include "cli/command/command_line.h"

#include <algorithm>

#include "cli/streams/header_text.h"
#include "cli/command/option_table.h"

namespace harnox {
namespace cli {
namespace {

const OptionRow* FindOption(const std::string& name) {
    for (const OptionRow& option : OptionTable()) {
        if (name == option.name || (option.shortName && name == option.shortName)) return &option;
    }
    return nullptr;
}

// "-q, --quiet" or "    --threads N": the left column of --help.
std::string Synopsis(const OptionRow& option) {
    std::string text = option.shortName ? std::string(option.shortName) + ", " : "    ";
    text += option.name;
    if (option.argument) text += std::string(" ") + option.argument;
    return text;
}

std::string OptionList() {
    std::size_t width = 0;
    for (const OptionRow& option : OptionTable()) width = std::max(width, Synopsis(option).size());
    const std::string indent(2 + width + 2, ' ');
    std::string list;
    for (const OptionRow& option : OptionTable()) {
        const std::string synopsis = Synopsis(option);
        list += "  " + synopsis + std::string(width - synopsis.size() + 2, ' ');
        for (const char* c = option.help; *c; ++c) {
            list += *c == '\n' ? "\n" + indent : std::string(1, *c);
        }
        list += "\n";
    }
    return list;
}

}  // namespace

Options ParseCommandLine(const std::vector<std::string>& words) {
    Options options;
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (optionsEnded || word == "-" || word.compare(0, 1, "-") != 0) {
            operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        // --name=value is one word; a short option never takes that form.
        const std::size_t equals =
            word.compare(0, 2, "--") == 0 ? word.find('=') : std::string::npos;
        const std::string name = word.substr(0, equals);
        const OptionRow* option = FindOption(name);
        if (!option) throw UsageError("unknown option " + Quote(word));
        std::string value;
        if (!option->argument) {
            if (equals != std::string::npos) throw UsageError(name + " takes no value");
        } else if (equals != std::string::npos) {
            value = word.substr(equals + 1);
        } else if (i + 1 < words.size()) {
            value = words[++i];
        } else {
            throw UsageError(name + " needs a value");
        }
        option->apply(value, options);
    }
    if (options.help || options.version) return options;
    if (operands.size() < 2) throw UsageError("INPUT and OUTPUT are required");
    options.input = operands[0];
    options.output = operands[1];
    for (std::size_t i = 2; i < operands.size(); ++i) {
        const std::string& word = operands[i];
        std::size_t equals = word.find('=');
        if (equals == std::string::npos || equals == 0) {
            throw UsageError("expected NAME=VALUE, got " + Quote(word));
        }
        options.named.emplace_back(word.substr(0, equals), word.substr(equals + 1));
    }
    if (options.input.empty() || options.output.empty()) {
        throw UsageError("INPUT and OUTPUT must not be empty");
    }
    return options;
}

std::string HelpText() {
    return "Usage: harnox [OPTIONS] INPUT OUTPUT [NAME=VALUE]...\n"
           "\n"
           "Filters a video through the Harnox selective mean filter. INPUT is a video file\n"
           "(mkv, mp4, mov, webm, avi, ts, ...: what FFmpeg's libraries read, in 8-bit\n"
           "4:2:0, 4:2:2 or RGB) or a Y4M, PPM or PAM stream; OUTPUT's name picks its\n"
           "container.\n"
           "Audio, subtitles, chapters and tags of a video file are copied as they are.\n"
           "INPUT and OUTPUT may be - for standard input and output: a stream keeps its\n"
           "container, and a video file becomes Y4M (RGB: PAM) unless --format says else.\n"
           "\n"
           "Filter arguments (NAME=VALUE):\n"
           "  span=N, uspan=N, vspan=N   odd window length, 5 to 1/8 of the smaller frame\n"
           "                             side (default span 9; uspan, vspan follow span)\n"
           "  tol=N, utol=N, vtol=N      tolerance 1 to 10 (default tol 2; utol, vtol follow tol)\n"
           "  ry=B, gu=B, bv=B           true or false: filter the Y/U/V channels, or blue,\n"
           "                             green, red of RGB (default true)\n"
           "  Names, true and false may be written in any case.\n"
           "\n"
           "Options:\n" +
           OptionList() +
           "\n"
           "Exit status: 0 success, 1 the filter refused the clip or a stream failed, 2 usage.\n";
}

}  // namespace cli
}  // namespace harnox
