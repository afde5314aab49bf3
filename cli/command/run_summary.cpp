/*
 * Builds the line that reports a finished run. The size appears only when SizeOfFile finds a
 * regular file, and Size writes it with one decimal in binary units. Counts of one take the
 * singular ("1 frame", "1 byte").
 */
#include "cli/command/run_summary.h"

#include <sys/stat.h>

#include <cstdio>

namespace harnox {
namespace cli {
namespace {

std::string Formatted(const char* format, double value) {
    // snprintf truncates longer text rather than writing past the buffer.
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// Bytes below a KiB as they are, anything larger in the largest binary unit
// that leaves a whole number in front.
std::string Size(std::uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    // Example: 3,355,443 bytes is 3276.8 KiB, divided once more to 3.2 MiB. The loop stops at TiB,
    // so larger sizes show as thousands of TiB.
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < sizeof kUnits / sizeof kUnits[0]) {
        value /= 1024;
        ++unit;
    }
    return Formatted("%.1f ", value) + kUnits[unit];
}

}  // namespace

std::optional<std::uint64_t> SizeOfFile(const std::string& path) {
    struct stat status;
    // A pipe or device has no size that tells what was written, so only a regular file reports
    // one.
    if (path == "-" || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
    return static_cast<std::uint64_t>(status.st_size);
}

std::string RunSummary(std::int64_t frames, double seconds,
                       std::optional<std::uint64_t> outputBytes, const std::string& outputName) {
    std::string line = "harnox: " + std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
                       " in " + Formatted("%.1f", seconds) + " s";
    // A zero duration leaves out the rate instead of dividing by zero.
    if (seconds > 0)
        line += " (" + Formatted("%.1f", static_cast<double>(frames) / seconds) + " fps)";
    line += ", ";
    if (outputBytes) line += Size(*outputBytes) + " ";
    return line + "written to " + outputName;
}

}  // namespace cli
}  // namespace harnox
