// A one-line progress report on a terminal: frames written, frames per
// second, and the time left when the total is known. A total that is only
// a container's guess is shown as one ("about 500").
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace harnox {
namespace cli {

class Progress {
public:
    // totalFrames < 0 when the total is unknown.
    Progress(std::FILE* terminal, std::int64_t totalFrames, bool totalIsEstimate);
    // Redraws at most a few times a second.
    void Update(std::int64_t framesWritten);
    // Draws the last state and ends the line.
    void Finish(std::int64_t framesWritten);

private:
    void Draw(std::int64_t framesWritten);

    using Clock = std::chrono::steady_clock;
    std::FILE* terminal_;
    std::int64_t total_;
    bool totalIsEstimate_;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
};

}  // namespace cli
}  // namespace harnox
