// The core's views of a host frame, for tests that compute the frame the
// module should make by running the core's ProcessFrame on the same source.
#pragma once

#include "core/process_frame.h"
#include "host/interface.h"

namespace harnox {
namespace test {

// Every plane of frame, with the sizes a source view carries.
SourceView SourceViewOf(const VideoInfo& vi, const VideoFrame& frame);
// Every plane of frame, which must be writable (held once).
DestinationView DestinationViewOf(const VideoInfo& vi, const VideoFrame& frame);

}  // namespace test
}  // namespace harnox
