/*
 * Parses the harnox command line into Options and builds the --help page. ParseCommandLine reads
 * the words once, splitting them into options and operands. It looks each option up in OptionTable
 * and hands its value to that row's apply. The operands then fill INPUT, OUTPUT (none with --tune)
 * and the NAME=VALUE pairs. The help lists are built from the option table, the parameter kinds,
 * the filter parameters and the strengths, each in two columns sized to its widest left entry.
 */
#include "cli/command/command_line.h"

#include <algorithm>

#include "cli/streams/header_text.h"
#include "cli/command/option_table.h"
#include "cli/command/strength_arguments.h"
#include "core/filter_strengths.h"

namespace harnox {
namespace cli {
namespace {

// Matches a word against a row's long name or, when the row has one, its short name; the first
// matching row wins, and a null result becomes the parser's "unknown option" error.
const OptionRow* FindOption(const std::string& name) {
    for (const OptionRow& option : OptionTable()) {
        if (name == option.name || (option.shortName && name == option.shortName)) return &option;
    }
    return nullptr;
}

// "-q, --quiet" or "    --threads N": the left column of --help.
std::string Synopsis(const OptionRow& option) {
    // Four spaces stand in for "-q, " so that long names line up whether or not a short form
    // exists.
    std::string text = option.shortName ? std::string(option.shortName) + ", " : "    ";
    text += option.name;
    if (option.argument) text += std::string(" ") + option.argument;
    return text;
}

std::string OptionList() {
    std::size_t width = 0;
    // A first pass finds the widest synopsis so that every help text starts in the same column: if
    // the widest is "    --threads N" (15 characters), each help begins at column 2 + 15 + 2 = 19.
    for (const OptionRow& option : OptionTable()) width = std::max(width, Synopsis(option).size());
    const std::string indent(2 + width + 2, ' ');
    std::string list;
    for (const OptionRow& option : OptionTable()) {
        const std::string synopsis = Synopsis(option);
        list += "  " + synopsis + std::string(width - synopsis.size() + 2, ' ');
        // A newline inside a row's help continues the text under the help column rather than at
        // the left margin.
        for (const char* c = option.help; *c; ++c) {
            list += *c == '\n' ? "\n" + indent : std::string(1, *c);
        }
        list += "\n";
    }
    return list;
}

// "span=N, uspan=N, vspan=N": the parameters of one kind, in table order.
std::string KindSynopsis(const ParameterKindRow& kind) {
    std::string text;
    // Only this kind's parameters are listed, each followed by the kind's placeholder, in the
    // order of kFilterParameters.
    for (const FilterParameter& p : kFilterParameters) {
        if (p.kind != kind.kind) continue;
        if (!text.empty()) text += ", ";
        text += std::string(p.name) + "=" + kind.value;
    }
    return text;
}

// "(default span 9; uspan, vspan follow span)", "(default true)".
std::string KindDefaults(const ParameterKindRow& kind) {
    // For switches the fallback is read as true or false; for other kinds it is printed as a
    // number beside the leading parameter.
    if (kind.kind == ParameterKind::Switch) return kind.fallback ? "(default true)" : "(default false)";
    std::string leader, followers;
    for (const FilterParameter& p : kFilterParameters) {
        if (p.kind != kind.kind) continue;
        // The parameter with a negative follows is the leader whose default is printed; all the
        // others of the kind are named as following it.
        if (p.follows < 0) leader = p.name;
        else followers += (followers.empty() ? "" : ", ") + std::string(p.name);
    }
    std::string text = "(default " + leader + " " + std::to_string(kind.fallback);
    if (!followers.empty()) text += "; " + followers + " follow " + leader;
    return text + ")";
}

// The kind's help with its numbers in place.
std::string KindHelp(const ParameterKindRow& kind) { return KindHelpText(kind) + " " + KindDefaults(kind); }

// The filter's parameters, one line (or two) per kind, in the help's columns.
std::string FilterArgumentList() {
    std::size_t width = 0;
    for (const ParameterKindRow& kind : kParameterKinds)
        width = std::max(width, KindSynopsis(kind).size());
    // This list uses a three-space gap between columns, where OptionList uses two.
    const std::string indent(2 + width + 3, ' ');
    std::string list;
    for (const ParameterKindRow& kind : kParameterKinds) {
        const std::string synopsis = KindSynopsis(kind);
        list += "  " + synopsis + std::string(width - synopsis.size() + 3, ' ');
        for (const char c : KindHelp(kind)) list += c == '\n' ? "\n" + indent : std::string(1, c);
        list += "\n";
    }
    return list;
}

// Each strength, its description and what it sets, in the help's columns.
std::string StrengthList() {
    std::size_t width = 0;
    for (const FilterStrength& s : kFilterStrengths)
        width = std::max(width, std::string(s.name).size());
    std::string list;
    for (const FilterStrength& s : kFilterStrengths) {
        const std::string name = s.name;
        // Each strength takes two lines: its name and description, then what it sets in
        // parentheses, indented to the description column.
        list += "  " + name + std::string(width - name.size() + 3, ' ') + s.description + "\n" +
                std::string(2 + width + 3, ' ') + "(" + StrengthSettings(name) + ")\n";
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
        // Every word after "--", a lone "-" (a standard stream) and any word not starting with "-"
        // is an operand; an empty word is an operand too, and it is rejected later as an empty
        // INPUT or OUTPUT.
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
        // Because "=" is only looked for in "--" words, "-t=3" is looked up whole and fails as an
        // unknown option.
        const std::string name = word.substr(0, equals);
        const OptionRow* option = FindOption(name);
        if (!option) throw UsageError("unknown option " + Quote(word));
        std::string value;
        if (!option->argument) {
            if (equals != std::string::npos) throw UsageError(name + " takes no value");
        } else if (equals != std::string::npos) {
            value = word.substr(equals + 1);
        } else if (i + 1 < words.size()) {
            // The next word is taken as the value even if it begins with "-", so "--threads -1"
            // gives the value "-1".
            value = words[++i];
        } else {
            throw UsageError(name + " needs a value");
        }
        option->apply(value, options);
    }
    // --help and --version return before the operand checks, so they need no INPUT or OUTPUT.
    if (options.help || options.version) return options;
    // The tuning page writes nothing: INPUT is its one file.
    const std::size_t files = options.tune ? 1 : 2;
    if (operands.size() < files)
        throw UsageError(options.tune ? "INPUT is required" : "INPUT and OUTPUT are required");
    options.input = operands[0];
    if (!options.tune) options.output = operands[1];
    // Operands after the files must be NAME=VALUE: "=3" is rejected for its empty name, "span="
    // gives an empty value, and repeated names are all kept in order.
    for (std::size_t i = files; i < operands.size(); ++i) {
        const std::string& word = operands[i];
        std::size_t equals = word.find('=');
        if (equals == std::string::npos || equals == 0) {
            throw UsageError("expected NAME=VALUE, got " + Quote(word));
        }
        options.named.emplace_back(word.substr(0, equals), word.substr(equals + 1));
    }
    // These checks come after the operands are counted, so an empty INPUT or OUTPUT word passes
    // the count but fails here.
    if (options.tune && options.input.empty()) throw UsageError("INPUT must not be empty");
    if (!options.tune && (options.input.empty() || options.output.empty())) {
        throw UsageError("INPUT and OUTPUT must not be empty");
    }
    return options;
}

// The default strength is read from a freshly built Options, so the page shows whatever default
// Options has.
std::string HelpText() {
    return "Usage: harnox [OPTIONS] INPUT OUTPUT [NAME=VALUE]...\n"
           "       harnox --tune [OPTIONS] INPUT [NAME=VALUE]...\n"
           "\n"
           "Filters a video through the Harnox selective mean filter. INPUT is a video file\n"
           "(mkv, mp4, mov, webm, avi, ts, ...: what FFmpeg's libraries read, YUV, grey\n"
           "or RGB of 8 to 16 bits) or a Y4M, PPM, PGM or PAM stream of 8 to 16 bits\n"
           "(YUV 4:2:0, 4:2:2, 4:4:4 or 4:1:1, grey or RGB, alpha too); OUTPUT's name picks\n"
           "its container, and the output keeps the input's format and depth.\n"
           "Audio, subtitles, chapters and tags of a video file are copied; a stream\n"
           "OUTPUT's container cannot hold is re-encoded into one it can.\n"
           "INPUT and OUTPUT may be - for standard input and output: a stream keeps its\n"
           "container, and a video file becomes Y4M (RGB: PAM) unless --format says else.\n"
           "\n"
           "Filter arguments (NAME=VALUE):\n" +
           FilterArgumentList() +
           "  Names, true and false may be written in any case. tol counts 8-bit steps\n"
           "  at every depth: tol=3 is 12 steps of 10-bit video.\n"
           "\n"
           "Strengths (--strength NAME, default " + Options().strength + "):\n" +
           StrengthList() +
           "  NAME=VALUE overrides what the strength sets; what it leaves out takes the\n"
           "  default above.\n"
           "\n"
           "Options:\n" +
           OptionList() +
           "\n"
           "Exit status: 0 success, 1 the filter refused the clip or a stream failed, 2 usage.\n";
}

}  // namespace cli
}  // namespace harnox
