// What the command sees of the tuning server, which it loads with dlopen for
// --tune alone: a web server over the command's own frames. The command keeps
// the module, the input and the filter chain (a FrameService); the library
// speaks HTTP, draws frames for the screen and counts what the filter changed.
// Both are built together by the same compiler, so C++ types cross the
// boundary; the one C entry point only hands out the server.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "cli/streams/pixel_format.h"
#include "cli/streams/stream_info.h"

namespace harnox {
namespace tune {

using NamedValues = std::vector<std::pair<std::string, std::string>>;

// The clip as the page describes it.
struct ClipFacts {
    std::string input;  // as given on the command line
    std::int32_t width = 0;
    std::int32_t height = 0;
    cli::PixelFormat format;
    std::string formatName;      // as the command's messages name it
    std::int64_t frames = -1;    // -1: unknown
    std::uint32_t rateNum = 25;
    std::uint32_t rateDen = 1;
    // The frame size the filter sees (a field's, when it filters fields),
    // which bounds the windows.
    std::int32_t filterWidth = 0;
    std::int32_t filterHeight = 0;
    // The starting arguments: the default strength with the user's words
    // over it, as a run passes them to the module.
    NamedValues starting;
    std::string defaultStrength;
};

// What became of a request for a frame.
enum class Outcome { Done, BadValues, NoFrame };

struct FramePair {
    cli::FrameOut before;
    cli::FrameOut after;  // unset unless the filtered frame was asked for
};

// The command's side. Callers serialise the calls; the memory a call hands
// out stays valid until the next call.
class FrameService {
public:
    virtual ~FrameService() = default;
    virtual const ClipFacts& Facts() const = 0;
    // Frame n as read, and filtered with values over the starting arguments
    // when filtered is set. BadValues leaves the module's message.
    virtual Outcome Frames(std::int64_t n, const NamedValues& values, bool filtered,
                           FramePair& frames, std::string& message) = 0;
    // The filtered frame n as the bytes a one-frame run writes to a pipe.
    virtual Outcome RawFrame(std::int64_t n, const NamedValues& values, std::string& bytes,
                             std::string& message) = 0;
};

// Whether an address is this machine's own: nothing else can reach it.
inline bool IsLoopback(const std::string& address) {
    return address.compare(0, 4, "127.") == 0 || address == "::1" || address == "localhost";
}

struct ServerOptions {
    std::string listen = "127.0.0.1";
    int port = 0;  // 0: any free port
};

class TuneLibrary {
public:
    virtual ~TuneLibrary() = default;
    // Serves until stopFd turns readable. Calls listening with the page's
    // address once the server accepts connections. Returns false, with why,
    // when it cannot listen.
    virtual bool Serve(FrameService& service, const ServerOptions& options, int stopFd,
                       const std::function<void(const std::string& url)>& listening,
                       std::string& why) = 0;
};

// The entry point, extern "C" harnox::tune::TuneLibrary* <kEntryPoint>(int).
// It returns null unless version is kInterfaceVersion.
constexpr const char* kEntryPoint = "HarnoxTuneLibrary";
constexpr int kInterfaceVersion = 1;
using EntryPoint = TuneLibrary* (*)(int version);

}  // namespace tune
}  // namespace harnox
