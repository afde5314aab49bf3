// Runs a program with its standard streams on pipes and collects them.
#pragma once

#include <string>
#include <vector>

namespace harnox {
namespace test {

struct ProcessResult {
    int status = -1;  // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// argv[0] is the program's path. stdinData is fed through a pipe.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& stdinData = "");

// As RunProcess, with standard error on a terminal (a pseudo-terminal); err
// is what the program wrote there.
ProcessResult RunProcessWithTerminal(const std::vector<std::string>& argv,
                                     const std::string& stdinData = "");

}  // namespace test
}  // namespace harnox
