#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "cli/command/command.h"

namespace {

// A descriptor among 0-2 that the parent left closed would be taken by the
// next file opened, and then messages for standard error would land in the
// output video. /dev/null holds each such place instead.
void FillClosedStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    FillClosedStandardDescriptors();
    // A closed output pipe shows up as a failed write, reported as such.
    std::signal(SIGPIPE, SIG_IGN);
    return harnox::cli::RunCommand(std::vector<std::string>(argv + 1, argv + argc));
}
