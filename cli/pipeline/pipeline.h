// Moves a stream through N filter instances: N workers take turns at the
// input, each placing the frame it read in the source clip and pulling it
// through its own filter at once, and the calling thread writes the results
// in input order. At most a few frames per worker are in flight, whatever
// the stream's length.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cli/streams/byte_stream.h"
#include "cli/streams/frame_stream.h"
#include "cli/pipeline/stream_clip.h"
#include "host/runtime.h"

namespace harnox {
namespace cli {

struct PipelineFault {
    enum class Kind { Input, Filter, Output };
    Kind kind;
    std::int64_t frame;  // 0-based; the frames before it were written
    std::string message;
};

struct PipelineResult {
    std::int64_t framesWritten = 0;
    bool stopped = false;  // stopFd asked to stop before the input ended
    // Empty on success. Otherwise the fault at the lowest frame, then a failed
    // final flush if there was one.
    std::vector<PipelineFault> faults;
};

// Everything the pipeline connects, from the stream read to the stream
// written.
struct PipelineWiring {
    FrameReader& reader;
    ByteReader& input;  // the reader's bytes, for cancelling a blocked read
    FrameWriter& writer;
    ByteWriter& output;
    host::ScriptEnvironment& env;
    StreamClip& source;
    VideoInfo vi;
    PixelFormat format;
    std::vector<PClip> filters;  // one per worker, never shared
    // In the output's turn, with the frames finished so far: delivered to
    // the output and out of the writer's hands, so never ahead of the file.
    std::function<void(std::int64_t framesFinished)> onWritten;
    // Readable once the run should stop (an interrupt): no more frames are
    // read, and the frames read so far are finished and written. -1: none.
    int stopFd = -1;
    // Each worker's room for the reader (its StagingBytes()), made with the
    // reader so that a clip whose room does not fit is refused before the
    // output exists; the pipeline makes whatever is missing.
    std::vector<ByteBuffer> readStaging = {};
};

PipelineResult RunPipeline(PipelineWiring& wiring);

}  // namespace cli
}  // namespace harnox
