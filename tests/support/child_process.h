// Runs the built command in a child process under the conditions that the
// tests need: a cap on its address space or file size, a deadline, standard
// output on a pipe or a pipe whose reader is gone, standard error on a pipe or
// a terminal, and standard input from bytes or from a file.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace harnox {
namespace test {

enum class OutputTo { Pipe, ClosedPipe };

struct ChildOptions {
    std::string stdinData;
    std::string stdinPath;             // used instead of stdinData when set
    OutputTo output = OutputTo::Pipe;
    unsigned long long addressSpaceBytes = 0;  // 0: no cap
    unsigned long long fileSizeBytes = 0;      // largest file it may write; 0: no cap
    bool stderrOnTerminal = false;             // a pseudo-terminal instead of a pipe
    // The child's ends of its standard input and output pipes in
    // non-blocking mode, as some parent processes hand them over.
    bool nonBlockingPipes = false;
    // NAME=VALUE entries that replace or add to this process's environment.
    std::vector<std::string> environment;
    // Ends a run that hangs; far beyond any run of the tests, also on a
    // loaded machine, so that it never stands for a bound on speed.
    std::chrono::milliseconds deadline{120000};
};

struct ChildResult {
    int status = -1;      // exit status, or 128 + signal
    bool killed = false;  // still running at the deadline, then killed
    std::string out, err;
};

// argv[0] is the program's path.
ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options = {});

// The command's standard error without the summary line that ends a run
// which went well, for tests that expect nothing else there.
std::string WithoutSummary(const std::string& err);

// True when this test was built with AddressSanitizer, whose shadow memory
// needs far more address space than any cap a test could set.
constexpr bool kAddressSanitizer =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

}  // namespace test
}  // namespace harnox
