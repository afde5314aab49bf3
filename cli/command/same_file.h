// Whether two opened or named files are one.
#pragma once

#include <sys/stat.h>

namespace harnox {
namespace cli {

// Whether writing to output would feed or overwrite the input: the same
// file, block device or pipe. A terminal or a socket may well be both ends.
inline bool SameFile(const struct stat& input, const struct stat& output) {
    const bool loops = S_ISREG(input.st_mode) || S_ISBLK(input.st_mode) || S_ISFIFO(input.st_mode);
    return loops && input.st_dev == output.st_dev && input.st_ino == output.st_ino;
}

}  // namespace cli
}  // namespace harnox
