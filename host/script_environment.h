// The host's script environment: a function table, error raising, frame
// allocation and block copies.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "host/errors.h"
#include "host/interface.h"

namespace harnox {
namespace host {

struct Function {
    std::string name;
    std::string params;
    ApplyFunc apply;
    void* userData;
};

// Frames are pooled: a frame whose last reference is gone gives its buffer
// back, and a later NewVideoFrame of the same size reuses it. Every frame and
// every clip made from this environment must be released before it is
// destroyed. NewVideoFrame may be called from several threads at once; the
// function table must be complete before calls start.
class ScriptEnvironment final : public IScriptEnvironment {
public:
    ScriptEnvironment();
    ~ScriptEnvironment() override;
    ScriptEnvironment(const ScriptEnvironment&) = delete;
    ScriptEnvironment& operator=(const ScriptEnvironment&) = delete;

    // Throws AvisynthError with fmt formatted by the printf rules.
    [[noreturn]] void ThrowError(const char* fmt, ...) override;
    // A second function of the same name replaces the first.
    void AddFunction(const char* name, const char* params, ApplyFunc apply,
                     void* user_data) override;
    // A frame of vi's format and size. Each plane's pitch is its row size
    // rounded up to a multiple of align (align < 1 counts as 1); the data
    // starts on a 64-byte boundary. YV12 stores Y, V, U; I420 Y, U, V. The
    // later interface's planar types of 8 to 16 bits lie main plane (Y or G),
    // V (R), U (B), then alpha; chroma planes have the subsampled size,
    // rounded down, and deeper samples take two bytes.
    // Throws AvisynthError for a format outside those, a size of 0 or
    // less, or a frame too large to allocate.
    PVideoFrame NewVideoFrame(const VideoInfo& vi, int align = 16) override;
    void BitBlt(BYTE* dstp, int dst_pitch, const BYTE* srcp, int src_pitch, int row_size,
                int height) override;

    // A frame of vi's format and size over planes that stay where they are,
    // in memory the environment does not own (a mapped file, say): main at
    // pitch and, for YV12 and I420, u and v at pitchUV, both no lower than
    // main and within 2 GiB of it. The frame is never writable, so no holder
    // writes through it. The memory must outlive every reference to the
    // frame. Handing one out allocates nothing once an earlier wrapped frame
    // has been released. Throws AvisynthError as NewVideoFrame does, and
    // for planes that do not fit those rules.
    PVideoFrame WrapFrame(const VideoInfo& vi, const BYTE* main, int pitch, const BYTE* u = nullptr,
                          const BYTE* v = nullptr, int pitchUV = 0);

    const Function* FindFunction(const std::string& name) const;

    // Calls a registered function. Positional values fill the parameters in
    // order (named ones too), named values go to the parameter of that name;
    // an optional parameter left out is the undefined value. Binding faults
    // throw BindError; what the function itself raises passes unchanged.
    AVSValue Invoke(const std::string& name, const std::vector<AVSValue>& positional,
                    const std::vector<std::pair<std::string, AVSValue>>& named);

    // As Invoke, with each named value given as text and read by
    // ReadTextArguments (host/text_arguments.h), which throws
    // TextArgumentError, a BindError, for a text that does not fit.
    AVSValue InvokeWithText(const std::string& name, const std::vector<AVSValue>& positional,
                            const std::vector<std::pair<std::string, std::string>>& namedText);

    // Frames handed out and still referenced.
    std::size_t FramesInUse() const;

private:
    struct PoolEntry;
    struct WrappedEntry;

    std::vector<Function> functions_;
    mutable std::mutex poolMutex_;
    std::vector<std::unique_ptr<PoolEntry>> pool_;
    std::vector<std::unique_ptr<WrappedEntry>> wrapped_;
};

}  // namespace host
}  // namespace harnox
