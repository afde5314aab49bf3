// What the video-file harnesses share: the fuzz bytes as a file the media
// library's reader opens (the same reader, demuxer whitelist included, the
// command uses), with frame limits small enough that a declared picture the
// fuzzer cannot back costs little, and frame memory of exactly the size the
// reader declares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "cli/media/media_reader.h"
#include "cli/media/packet_relay.h"
#include "exact_frame.h"

namespace harnox::fuzz {

// Enough frames for the decoder's threads and the relay to hold several at
// once; more only slow the fuzzer down.
constexpr int kMaxMediaFrames = 16;

struct MediaInput {
    int fd = -1;
    // Set to read the file forward as a pipe is read, through bytes.
    cli::ByteReader* bytes = nullptr;
    bool i420 = false;
    std::int64_t skipFrames = 0;
    std::shared_ptr<media::PacketRelay> relay;
};

// The reader over input, or null when it refuses the input as the command
// would (a StreamFault for the header, or an I/O error).
std::unique_ptr<media::FileReader> OpenMedia(const MediaInput& input);

// Takes the reader's next frame into frame and completes it; false at the
// end. Checks that the frame's time tells something.
bool TakeFrame(media::FileReader& reader, ExactFrame& frame, cli::ReadSlot& slot);

// A fault the reader throws by design must name a frame after the header.
void CheckFrameFault(const cli::StreamFault& fault);

}  // namespace harnox::fuzz
