#include "cli/command/interrupts.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>

namespace harnox {
namespace cli {
namespace {

// A signal handler sees only globals: the signal that came first and the
// pipe's write end. Both are set before a handler is installed and read
// only from handlers and through Signal(). Two signals may reach two
// threads at once, so which one came first is decided by one exchange.
std::atomic<int> g_signal{0};
static_assert(std::atomic<int>::is_always_lock_free, "a handler may use only lock-free atomics");
volatile int g_wakeFd = -1;

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void OnInterrupt(int signal) {
    if (g_signal.exchange(signal) != 0) _exit(128 + signal);  // the second one: no more waiting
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

}  // namespace cli
}  // namespace harnox
