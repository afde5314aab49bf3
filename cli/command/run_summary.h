// The line that closes a run which went well: how many frames, how long,
// how fast, and how much was written where.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace harnox {
namespace cli {

// "harnox: 500 frames in 12.3 s (40.6 fps), 3.2 MiB written to out.mkv",
// without the size when outputBytes is empty (a pipe or a device). The
// output's name is one for a message (quoted where it needs it).
std::string RunSummary(std::int64_t frames, double seconds,
                       std::optional<std::uint64_t> outputBytes, const std::string& outputName);

// The size of the regular file path names (through a link); empty for
// standard output ("-"), a device or a FIFO.
std::optional<std::uint64_t> SizeOfFile(const std::string& path);

}  // namespace cli
}  // namespace harnox
