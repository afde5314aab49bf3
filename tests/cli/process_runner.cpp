/*
 * Runs a program with stdin and stdout on fresh pipes and stderr on a pipe or a pseudo-terminal,
 * and collects its output and exit status. A thread feeds stdin, another drains stderr and the
 * caller drains stdout, so a child that blocks on a full pipe cannot deadlock the run. RunProcess
 * and RunProcessWithTerminal differ only in how they make the stderr descriptor pair.
 */
#include "process_runner.h"

#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace harnox {
namespace test {
namespace {

// Reads until end of file or an error other than EINTR, then closes fd, which it takes over.
std::string Drain(int fd) {
    std::string data;
    char chunk[65536];
    for (;;) {
        ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        data.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return data;
}

// Runs argv with stdin and stdout on pipes and stderr on err[1]; err[0] is
// read until it ends.
ProcessResult Run(const std::vector<std::string>& argv, const std::string& stdinData, int err[2]) {
    // The child may stop reading early; its closed pipe must not end this process.
    std::signal(SIGPIPE, SIG_IGN);
    int in[2], out[2];
    if (::pipe(in) || ::pipe(out)) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // These run after the dup2 actions, leaving the child only descriptors 0 to 2. A child still
    // holding in[1] would never see end of file on its stdin.
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid;
    // posix_spawn does not search PATH, so args[0] must be a path.
    int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends, so its reads end once the child exits.
    for (int fd : {in[0], out[1], err[1]}) ::close(fd);
    if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);

    std::thread feeder([&] {
        for (std::size_t at = 0; at < stdinData.size();) {
            ssize_t put = ::write(in[1], stdinData.data() + at, stdinData.size() - at);
            if (put < 0 && errno == EINTR) continue;
            // A failed write, such as EPIPE with SIGPIPE ignored, stops feeding and closes stdin.
            if (put <= 0) break;
            at += static_cast<std::size_t>(put);
        }
        ::close(in[1]);
    });
    ProcessResult result;
    std::thread errors([&] { result.err = Drain(err[0]); });
    result.out = Drain(out[0]);
    errors.join();
    // Both threads are joined before waitpid, since they use in[1] and result.
    feeder.join();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child killed by a signal reports 128 plus the signal number, as shells do.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& stdinData) {
    int err[2];
    if (::pipe(err)) throw std::runtime_error("pipe failed");
    return Run(argv, stdinData, err);
}

ProcessResult RunProcessWithTerminal(const std::vector<std::string>& argv,
                                     const std::string& stdinData) {
    int err[2];
    if (::openpty(&err[0], &err[1], nullptr, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    // Reading the terminal ends with EIO once the child has closed its side.
    return Run(argv, stdinData, err);
}

}  // namespace test
}  // namespace harnox
