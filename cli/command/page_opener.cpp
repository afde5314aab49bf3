/*
 * Starts xdg-open on the url with posix_spawnp, which searches PATH and passes on the command's
 * environment, then reaps the child on a detached thread so it leaves no zombie. Failing to start
 * it is only a warning.
 */
#include "cli/command/page_opener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <thread>

extern char** environ;

namespace harnox {
namespace cli {

void OpenInBrowser(const std::string& url) {
    std::string program = "xdg-open";
    std::string address = url;
    // argv wants non-const char*, so the program name and url are copied into strings that can
    // lend their buffers.
    char* arguments[] = {&program[0], &address[0], nullptr};
    pid_t child;
    const int error = ::posix_spawnp(&child, program.c_str(), nullptr, nullptr, arguments, environ);
    if (error != 0) {
        std::fprintf(stderr, "harnox: warning: cannot start xdg-open (%s); open the address yourself\n",
                     std::strerror(error));
        return;
    }
    // xdg-open returns once the browser runs; collect it then.
    std::thread([child] {
        int status;
        ::waitpid(child, &status, 0);
    }).detach();
}

}  // namespace cli
}  // namespace harnox
