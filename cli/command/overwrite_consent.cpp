#include "cli/command/overwrite_consent.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "cli/command/same_file.h"
#include "cli/streams/header_text.h"

namespace harnox {
namespace cli {
namespace {

// stat follows links, as the output is written through them.
bool IsExistingFile(const std::string& path, struct stat& status) {
    return path != "-" && ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// Writing the input over itself is refused later with its own message,
// which tells more than a question about replacing it would.
bool IsTheInput(const Options& options, const struct stat& output) {
    struct stat input;
    const int found = options.input == "-" ? ::fstat(0, &input)
                                           : ::stat(options.input.c_str(), &input);
    return found == 0 && SameFile(input, output);
}

// One line from the terminal, byte by byte so that nothing past it is taken.
// At the end of input the prompt's line is ended, so the refusal that
// follows stands on its own.
std::string ReadAnswer() {
    std::string line;
    char c;
    for (;;) {
        const ssize_t got = ::read(0, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got > 0 && c == '\n') return line;
        if (got <= 0) {
            std::fputc('\n', stderr);
            return line;
        }
        line += c;
    }
}

bool AskToReplace(const std::string& name) {
    std::fprintf(stderr, "overwrite %s? [y/N] ", name.c_str());
    std::fflush(stderr);
    const std::string answer = ReadAnswer();
    return answer == "y" || answer == "Y" || answer == "yes";
}

}  // namespace

std::optional<std::string> RefuseOverwrite(const Options& options) {
    struct stat output;
    if (options.overwrite == Overwrite::Always || !IsExistingFile(options.output, output) ||
        IsTheInput(options, output))
        return std::nullopt;
    const std::string name = QuoteName(options.output);
    const std::string refusal = name + " exists; give -y to replace it";
    if (options.overwrite == Overwrite::Never) return refusal;
    const bool canAsk = options.input != "-" && ::isatty(0) && ::isatty(2);
    if (canAsk && AskToReplace(name)) return std::nullopt;
    return refusal;
}

}  // namespace cli
}  // namespace harnox
