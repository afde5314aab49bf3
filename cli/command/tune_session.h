// The command's side of the tuning page: the input's frames by number, each
// filtered through the same chain a run builds, with whatever arguments the
// page tries over the ones the command was given.
#pragma once

#include <string>

#include "cli/pipeline/frame_source.h"
#include "cli/tune/tune_interface.h"
#include "host/runtime.h"

namespace harnox {
namespace cli {

struct TuneSetup {
    tune::ClipFacts facts;
    VideoInfo vi;      // the clip's frames
    bool fields;       // filtered field by field
    StreamInfo raw;    // the stream a run writes to a pipe
    const char* function;
};

class TuneSession : public tune::FrameService {
public:
    TuneSession(host::ScriptEnvironment& env, TuneSetup setup, FrameSource::Opener open);
    ~TuneSession() override;

    const tune::ClipFacts& Facts() const override { return setup_.facts; }
    tune::Outcome Frames(std::int64_t n, const tune::NamedValues& values, bool filtered,
                         tune::FramePair& frames, std::string& message) override;
    tune::Outcome RawFrame(std::int64_t n, const tune::NamedValues& values, std::string& bytes,
                           std::string& message) override;

private:
    tune::Outcome Filter(std::int64_t n, const tune::NamedValues& values, std::string& message);
    bool MakeChain(const tune::NamedValues& values, std::string& message);
    bool Before(std::int64_t n);

    host::ScriptEnvironment& env_;
    TuneSetup setup_;
    FrameSource frames_;
    PClip source_;
    const FrameSource::Frame* before_ = nullptr;
    // The chain of the latest arguments, and the frame it filtered last.
    PClip chain_;
    std::string chainArguments_;
    std::int64_t afterFrame_ = -1;
    PVideoFrame after_;
};

}  // namespace cli
}  // namespace harnox
