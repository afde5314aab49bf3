/*
 * Draws one progress line on a terminal and redraws it in place: a carriage return goes back to
 * the start and an erase-to-end sequence clears what follows. Update redraws at most every 250 ms,
 * while Finish always draws and then ends the line. The rate is the average since construction,
 * not the recent speed.
 */
#include "cli/command/progress.h"

namespace harnox {
namespace cli {

Progress::Progress(std::FILE* terminal, std::int64_t totalFrames, bool totalIsEstimate)
    : terminal_(terminal),
      total_(totalFrames),
      totalIsEstimate_(totalIsEstimate),
      start_(Clock::now()),
      lastDraw_(start_) {}

void Progress::Update(std::int64_t framesWritten) {
    const Clock::time_point now = Clock::now();
    // Between draws an update costs only a clock read.
    if (now - lastDraw_ < std::chrono::milliseconds(250)) return;
    lastDraw_ = now;
    Draw(framesWritten);
}

void Progress::Finish(std::int64_t framesWritten) {
    Draw(framesWritten);
    std::fputc('\n', terminal_);
    std::fflush(terminal_);
}

void Progress::Draw(std::int64_t framesWritten) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    const double fps = seconds > 0 ? static_cast<double>(framesWritten) / seconds : 0.0;
    std::fprintf(terminal_, "\rharnox: %lld", static_cast<long long>(framesWritten));
    // The total is an estimate from the file's size; once the stream outruns
    // it (comments in image headers make it low), only the count is shown.
    if (total_ >= framesWritten)
        std::fprintf(terminal_, "/%s%lld", totalIsEstimate_ ? "about " : "",
                     static_cast<long long>(total_));
    std::fprintf(terminal_, " frames, %.1f fps", fps);
    // An unknown total is negative, and the count is never below zero, so this test fails.
    // Checking fps > 0 keeps the division finite.
    if (total_ >= framesWritten && fps > 0) {
        // Seconds left, rounded to the nearest whole: 300 frames left at 40 fps is 7.5, plus 0.5
        // gives 8, shown as 0:08.
        const auto left =
            static_cast<long long>(static_cast<double>(total_ - framesWritten) / fps + 0.5);
        std::fprintf(terminal_, ", ETA %lld:%02lld", left / 60, left % 60);
    }
    // Erases anything a longer earlier line left to the right of the cursor.
    std::fputs("\033[K", terminal_);
    std::fflush(terminal_);
}

}  // namespace cli
}  // namespace harnox
