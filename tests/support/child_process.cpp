/*
 * Starts the command with fork and execve, wiring its standard input to a pipe or a file and its
 * standard output and error to pipes or a pseudo-terminal. It then collects both outputs with poll
 * until they close or the deadline passes. A feeder thread writes the input bytes while the
 * calling thread drains, so a child that fills one pipe while it waits on another does not stall
 * the run. The child is then reaped and its status folded into one number.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace harnox {
namespace test {
namespace {

using Clock = std::chrono::steady_clock;

// Both ends are close-on-exec, so the child keeps only the copies that dup2 places on 0, 1 and 2.
void Pipe(int fds[2]) {
    if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
}

// Everything a descriptor gives until its end or the deadline.
void DrainBoth(int out, int err, std::string& outData, std::string& errData,
               Clock::time_point deadline, bool& late) {
    // A stream that has ended gets fd -1, which poll skips; the loop ends when both have ended, or
    // when time runs out, which is the only case that sets late.
    pollfd fds[2] = {{out, POLLIN, 0}, {err, POLLIN, 0}};
    std::string* sinks[2] = {&outData, &errData};
    int open = 2;
    while (open > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            late = true;
            return;
        }
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char chunk[65536];
            ssize_t got = ::read(fds[i].fd, chunk, sizeof chunk);
            if (got < 0 && errno == EINTR) continue;
            // End of file, or an error such as EIO from a terminal whose child side is gone, ends
            // that stream.
            if (got <= 0) {
                fds[i].fd = -1;
                --open;
            } else {
                sinks[i]->append(chunk, static_cast<std::size_t>(got));
            }
        }
    }
}

}  // namespace

ChildResult RunChild(const std::vector<std::string>& argv, const ChildOptions& options) {
    // A child that stops reading must not end this process.
    ::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2], err[2];
    Pipe(in), Pipe(out);
    if (options.stderrOnTerminal) {
        // Reading the terminal ends with EIO once the child's side is closed.
        if (::openpty(&err[0], &err[1], nullptr, nullptr, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        // openpty leaves both ends inheritable; close-on-exec keeps extra copies of the slave out
        // of the child, so only its fd 2 holds it open.
        for (int fd : err) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    } else {
        Pipe(err);
    }
    if (options.nonBlockingPipes) {
        for (int fd : {in[0], out[1]}) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    int inputFile = -1;
    if (!options.stdinPath.empty()) {
        // O_NONBLOCK lets a FIFO with no writer open at once instead of blocking here; clearing
        // the flag afterwards makes the child's reads block as usual.
        inputFile = ::open(options.stdinPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (inputFile < 0) throw std::runtime_error("cannot open " + options.stdinPath);
        ::fcntl(inputFile, F_SETFL, 0);
    }
    // Inherited entries whose NAME= prefix matches an override are dropped and the overrides
    // appended; for LANG=C the first five characters, LANG=, are compared.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        bool replaced = false;
        for (const std::string& extra : options.environment)
            replaced |= text.compare(0, extra.find('=') + 1, extra, 0, extra.find('=') + 1) == 0;
        if (!replaced) environment.push_back(text);
    }
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> envp;
    for (const std::string& e : environment) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    const Clock::time_point start = Clock::now();
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Only async-signal-safe calls from here on.
        ::signal(SIGPIPE, SIG_DFL);
        ::dup2(inputFile >= 0 ? inputFile : in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        if (options.addressSpaceBytes > 0) {
            rlimit limit{options.addressSpaceBytes, options.addressSpaceBytes};
            ::setrlimit(RLIMIT_AS, &limit);
        }
        if (options.fileSizeBytes != 0) {
            // A write past the cap then fails with EFBIG instead of a signal.
            ::signal(SIGXFSZ, SIG_IGN);
            rlimit limit{options.fileSizeBytes, options.fileSizeBytes};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        ::execve(args[0], args.data(), envp.data());
        ::_exit(127);
    }
    ::close(in[0]), ::close(out[1]), ::close(err[1]);
    if (inputFile >= 0) ::close(inputFile);
    // With no reader left, the child's writes to standard output fail with EPIPE or raise SIGPIPE,
    // which the child has back at its default.
    if (options.output == OutputTo::ClosedPipe) ::close(out[0]);

    // The write end is closed when the bytes are sent, or at once when a file gives the input, so
    // the child sees end of input; with SIGPIPE ignored here, a child that exits early makes write
    // fail and the loop stop.
    std::thread feeder([&] {
        const std::string& data = options.stdinData;
        for (std::size_t at = 0; inputFile < 0 && at < data.size();) {
            ssize_t put = ::write(in[1], data.data() + at, data.size() - at);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) break;
            at += static_cast<std::size_t>(put);
        }
        ::close(in[1]);
    });
    ChildResult result;
    bool late = false;
    // Reading /dev/null gives end of file at once, so for ClosedPipe DrainBoth waits only on
    // standard error.
    const int outFd = options.output == OutputTo::Pipe ? out[0] : ::open("/dev/null", O_RDONLY);
    DrainBoth(outFd, err[0], result.out, result.err, start + options.deadline, late);
    ::close(outFd);
    ::close(err[0]);
    if (late) {
        result.killed = true;
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    feeder.join();
    // A normal exit gives its code, 127 when execve failed; a signal gives 128 plus its number, so
    // SIGKILL at the deadline reads 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

std::string WithoutSummary(const std::string& err) {
    if (err.empty() || err.back() != '\n') return err;
    // Searching from size()-2 skips the final newline: in "a\nharnox: 3 frames in 1 s written to
    // out\n" the newline before it is at 1, so the line starts at 2; with no earlier newline it
    // starts at 0.
    const std::size_t lineStart = err.rfind('\n', err.size() - 2);
    const std::size_t start = lineStart == std::string::npos ? 0 : lineStart + 1;
    const std::string line = err.substr(start);
    const bool summary = line.compare(0, 8, "harnox: ") == 0 &&
                         line.find(" in ") != std::string::npos &&
                         line.find(" written to ") != std::string::npos;
    return summary ? err.substr(0, start) : err;
}

}  // namespace test
}  // namespace harnox
