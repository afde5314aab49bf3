// What the command line says: the options and the operands.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace harnox {
namespace cli {

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Whether interlaced video is filtered field by field: as the stream says
// (auto), always (on) or never (off).
enum class FieldMode { Auto, On, Off };

// Whether an existing output file is replaced: after asking at a terminal
// (refused elsewhere), always (-y), or never (-n).
enum class Overwrite { Ask, Always, Never };

struct Options {
    bool help = false;
    bool version = false;
    bool quiet = false;
    bool i420 = false;
    Overwrite overwrite = Overwrite::Ask;
    int threads = 0;         // 0: one per online core
    FieldMode fields = FieldMode::Auto;
    std::string pluginPath;  // empty: the module installed beside the command
    std::int64_t start = 0;   // frames skipped at the start
    std::int64_t frames = -1; // frames filtered at most; -1: all
    // The media writer's settings; empty: its defaults.
    std::string format;
    std::string encoder;
    std::string crf;
    std::string preset;
    std::vector<std::pair<std::string, std::string>> encoderOptions;  // KEY=VALUE, in order
    bool autorotate = true;  // turn the pictures where the container cannot
    bool copyOnly = false;   // streams the container cannot hold are left out, not re-encoded
    // --tune: the tuning page's server instead of a run.
    bool tune = false;
    int port = 0;                    // 0: any free port
    bool openPage = false;           // also start the desktop's browser on the page
    std::string listen = "127.0.0.1";
    std::string input;       // "-" for standard input
    std::string output;      // "-" for standard output
    // A row of the strength table; NAME=VALUE words override what it sets.
    std::string strength = "medium";
    std::vector<std::pair<std::string, std::string>> named;  // NAME=VALUE, in order
};

}  // namespace cli
}  // namespace harnox
