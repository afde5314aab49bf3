// FFmpeg reports some faults only in its log: a file cut short, a damaged
// packet the decoder concealed. The library's log goes through here; errors
// that come from reading the input are counted and kept for the message that
// stops the clip, and nothing is printed here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace harnox {
namespace media {

// Installs the log callback (once per process).
void CaptureLibraryLog();

struct InputErrors {
    std::uint64_t count = 0;
    std::uint64_t decoderCount = 0;  // of those, logged by a decoder
    std::string last;  // the latest message, without its line end
};

// Errors logged so far by a demuxer or a decoder.
InputErrors InputErrorsSoFar();

// The latest error logged by anything else (a muxer or an encoder) since the
// last call, for messages about the output; empty when there was none.
std::string TakeOutputError();

// What a demuxer logged since the last call that tells of something it
// passed over (an error, or a warning of something skipped or ignored): the
// first three texts, each once.
std::vector<std::string> TakeInputNotes();

// The text of an AVERROR code.
std::string ErrorText(int code);

}  // namespace media
}  // namespace harnox
