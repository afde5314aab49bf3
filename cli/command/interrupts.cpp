#include "cli/command/interrupts.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace harnox {
namespace cli {
namespace {

// A signal handler sees only globals: the signal that came first, the
// pipe's write end and the temporary output to remove. The first two are set
// before a handler is installed and read only from handlers and through
// Signal(). Two signals may reach two threads at once, so which one came
// first is decided by one exchange.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a handler may use only lock-free atomics");
volatile int g_wakeFd = -1;
// The file the second signal removes: written only while not armed, so a
// handler never sees it change.
char g_removePath[PATH_MAX];
std::atomic<bool> g_removeArmed{false};
static_assert(std::atomic<bool>::is_always_lock_free, "a handler may use only lock-free atomics");

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnInterrupt(int signal) {
    if (g_signal.exchange(signal) != 0) {
        // The second one: no more waiting, and no half-written output left.
        if (g_removeArmed.load()) ::unlink(g_removePath);
        _exit(128 + signal);
    }
    if (g_wakeFd >= 0 && ::write(g_wakeFd, "x", 1) < 0) {
        // The pipe is empty before the first signal; nothing to do here.
    }
}

}  // namespace

InterruptWatch::InterruptWatch() {
    if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) fds_[0] = fds_[1] = -1;
    g_wakeFd = fds_[1];
    for (int signal : kSignals) {
        struct sigaction previous;
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN)
            continue;
        struct sigaction action = {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        for (int other : kSignals) sigaddset(&action.sa_mask, other);
        action.sa_flags = SA_RESTART;
        ::sigaction(signal, &action, nullptr);
    }
}

// The handlers stay: a late signal still only records itself, on a pipe
// that is no longer written.
InterruptWatch::~InterruptWatch() {
    g_wakeFd = -1;
    for (int fd : fds_)
        if (fd >= 0) ::close(fd);
}

int InterruptWatch::Signal() { return g_signal.load(); }

void RemoveOnSecondInterrupt(const char* path) {
    g_removeArmed.store(false);
    if (!path || std::strlen(path) >= sizeof g_removePath) return;
    std::strcpy(g_removePath, path);
    g_removeArmed.store(true);
}

}  // namespace cli
}  // namespace harnox
