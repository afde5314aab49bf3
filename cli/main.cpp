#include <csignal>
#include <string>
#include <vector>

#include "cli/command.h"

int main(int argc, char** argv) {
    // A closed output pipe shows up as a failed write, reported as such.
    std::signal(SIGPIPE, SIG_IGN);
    return harnox::cli::RunCommand(std::vector<std::string>(argv + 1, argv + argc));
}
