// SIGINT, SIGTERM and SIGHUP as a request to stop: the first one makes a
// descriptor readable, so that the pipeline stops reading and finishes the
// frames it holds; a second one ends the process at once with 128 + its
// number.
#pragma once

namespace harnox {
namespace cli {

// A pipe that the first interrupt writes a byte into.
class InterruptWatch {
public:
    // Installs the handlers. A signal that was ignored when the command
    // started (as nohup and background shells leave them) stays ignored.
    InterruptWatch();
    ~InterruptWatch();
    InterruptWatch(const InterruptWatch&) = delete;
    InterruptWatch& operator=(const InterruptWatch&) = delete;

    // Readable once an interrupt came; -1 if no pipe could be made.
    int Fd() const { return fds_[0]; }
    // The signal that asked to stop, or 0.
    static int Signal();

private:
    int fds_[2] = {-1, -1};
};

// The file a second interrupt removes before the process ends (null: none),
// so that a run cut short leaves no temporary output behind. The path is
// copied; one too long for the handler's buffer is not removed.
void RemoveOnSecondInterrupt(const char* path);

}  // namespace cli
}  // namespace harnox
