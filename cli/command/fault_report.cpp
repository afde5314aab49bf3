#include "cli/command/fault_report.h"

#include <algorithm>

namespace harnox {
namespace cli {
namespace {

// The module names itself at the start of what it raises; anything else
// raised while filtering (the host's frame allocation, say) is the command's
// to prefix.
bool FromModuleOrPrefixed(const std::string& message) {
    return message.compare(0, 6, "Harnox") == 0 || message.compare(0, 8, "harnox: ") == 0;
}

std::string FaultLine(const PipelineFault& fault, const std::string& inputName,
                      const std::string& outputName) {
    switch (fault.kind) {
        case PipelineFault::Kind::Filter:
            return FromModuleOrPrefixed(fault.message) ? fault.message
                                                       : "harnox: " + fault.message;
        case PipelineFault::Kind::Input:
            return "harnox: " + inputName + ": " + fault.message;
        case PipelineFault::Kind::Output:
            return "harnox: " + outputName + ": " + fault.message;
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
    const PipelineFault& first = result.faults.front();
    const bool outputFailed = std::any_of(
        result.faults.begin(), result.faults.end(),
        [](const PipelineFault& f) { return f.kind == PipelineFault::Kind::Output; });
    const std::int64_t kept = result.framesWritten;
    report += "\nharnox: stopped at " + FrameLabel(first.frame + firstFrame) + "; ";
    if (outputFailed) return report + outputName + " is incomplete";
    return report +
           (kept == 0   ? std::string("no frame was")
            : kept == 1 ? std::string("the frame before it was")
                        : "the " + std::to_string(kept) + " frames before it were") +
           " written to " + outputName;
}

}  // namespace cli
}  // namespace harnox
