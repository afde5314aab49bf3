/*
 * Turns a stopped run's faults into the text shown to the user. It writes one line per fault, in
 * the order the result lists them, then a closing line that names the frame of the first fault and
 * says what the output holds. Input and output faults are prefixed with the stream's name and have
 * their control characters escaped; filter faults pass through unchanged.
 */
#include "cli/command/fault_report.h"

#include <algorithm>

#include "cli/streams/header_text.h"

namespace harnox {
namespace cli {
namespace {

std::string FaultLine(const PipelineFault& fault, const std::string& inputName,
                      const std::string& outputName) {
    // Every enum value returns inside the switch; the return after it is reached only by a value
    // outside the enum.
    switch (fault.kind) {
        // A whole line already: what the module or a clip of the chain raised
        // through ThrowError, or the pipeline's prefixed note of anything else
        // (the runtime's own errors, other exceptions).
        case PipelineFault::Kind::Filter:
            return fault.message;
        case PipelineFault::Kind::Input:
            return "harnox: " + inputName + ": " + EscapeControls(fault.message);
        case PipelineFault::Kind::Output:
            return "harnox: " + outputName + ": " + EscapeControls(fault.message);
    }
    return fault.message;
}

}  // namespace

std::string FaultReport(const PipelineResult& result, const std::string& inputName,
                        const std::string& outputName, std::int64_t firstFrame) {
    std::string report;
    for (const PipelineFault& fault : result.faults) {
        if (!report.empty()) report += "\n";
        report += FaultLine(fault, inputName, outputName);
    }
    // The report needs a result holding at least one fault. The stopping frame is shifted into
    // input numbering: a fault at pipeline frame 4 with firstFrame 10 is reported at frame 14.
    const PipelineFault& first = result.faults.front();
    const bool outputFailed = std::any_of(
        result.faults.begin(), result.faults.end(),
        [](const PipelineFault& f) { return f.kind == PipelineFault::Kind::Output; });
    const std::int64_t kept = result.framesWritten;
    report += "\nharnox: stopped at " + FrameLabel(first.frame + firstFrame) + "; ";
    // An output fault means the file itself may be cut short, so no count of written frames is
    // claimed.
    if (outputFailed) return report + outputName + " is incomplete";
    // Otherwise framesWritten picks the wording: 0 gives "no frame was", 1 gives "the frame before
    // it was", and 3 gives "the 3 frames before it were".
    return report +
           (kept == 0   ? std::string("no frame was")
            : kept == 1 ? std::string("the frame before it was")
                        : "the " + std::to_string(kept) + " frames before it were") +
           " written to " + outputName;
}

}  // namespace cli
}  // namespace harnox
