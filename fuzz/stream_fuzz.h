// What the Y4M and PPM/PAM harnesses share: the fuzz bytes become a stream on
// a memory file, read frame by frame as the command reads it, into frame
// memory of exactly the size the header declares, and written back out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "cli/streams/frame_stream.h"

namespace harnox::fuzz {

using MakeReader = std::function<std::unique_ptr<cli::FrameReader>(
    cli::ByteReader& input, const cli::ReaderOptions& options)>;

// The first byte chooses the reader's buffer size and --i420; the rest is the
// stream. Anything but a StreamFault escaping a reader is a finding.
int FuzzStream(const std::uint8_t* data, std::size_t size, const MakeReader& makeReader);

}  // namespace harnox::fuzz
