// The lines that tell the user why a run stopped and what the output holds.
#pragma once

#include <cstdint>
#include <string>

#include "cli/pipeline/pipeline.h"

namespace harnox {
namespace cli {

// inputName and outputName as messages show them ("standard input", a path).
// Frames are numbered in the input: firstFrame is the input's number of the
// pipeline's frame 0 (the frames skipped before it count).
// The module's own messages stay exactly as it raised them; every other line
// starts with "harnox: ".
std::string FaultReport(const PipelineResult& result, const std::string& inputName,
                        const std::string& outputName, std::int64_t firstFrame = 0);

}  // namespace cli
}  // namespace harnox
