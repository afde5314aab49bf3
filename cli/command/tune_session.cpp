/*
 * Answers the tuning page's frame requests. Source frames come through a cache, and a filter chain
 * built for the current values reads them from a StreamClip holding one frame at a time. The chain
 * is rebuilt only when the text of the merged arguments changes, and the last filtered frame is
 * kept, so asking again for the same frame with the same values costs nothing. Frames returns
 * readable views of the frames, while RawFrame writes the filtered frame through the raw writer
 * into a memory file and returns those bytes.
 */
#include "cli/command/tune_session.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "cli/command/named_arguments.h"
#include "cli/command/options.h"
#include "cli/pipeline/filter_chain.h"
#include "cli/pipeline/host_frames.h"
#include "cli/pipeline/stream_clip.h"

namespace harnox {
namespace cli {
namespace {

// The decoded frames kept for scrubbing back and forth.
constexpr std::uint64_t kCacheBytes = std::uint64_t{256} << 20;

bool SameNameAnyCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The starting arguments with values over them.
tune::NamedValues Merged(const tune::NamedValues& starting, const tune::NamedValues& values) {
    tune::NamedValues merged;
    for (const auto& argument : starting) {
        bool replaced = false;
        // A starting argument drops out when any value names it, in any case, and the values then
        // follow in their own order. Example: span=5, tol=8 under TOL=3 gives span=5, TOL=3.
        for (const auto& value : values) replaced = replaced || SameNameAnyCase(value.first, argument.first);
        if (!replaced) merged.push_back(argument);
    }
    merged.insert(merged.end(), values.begin(), values.end());
    return merged;
}

std::string Text(const tune::NamedValues& arguments) {
    std::string text;
    // One line per argument: MakeChain compares this text with chainArguments_ to decide whether
    // to rebuild.
    for (const auto& [name, value] : arguments) text += name + "=" + value + '\n';
    return text;
}

// A file in memory that closes itself.
class MemoryFile {
public:
    MemoryFile() : fd_(::memfd_create("harnox-frame", MFD_CLOEXEC)) {
        if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "memfd_create");
    }
    ~MemoryFile() { ::close(fd_); }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    int Fd() const { return fd_; }
    std::string Contents() const {
        std::string bytes;
        char block[1 << 16];
        // pread reads from an explicit offset starting at 0, so the file position left by writing
        // does not matter.
        for (off_t at = 0;;) {
            const ssize_t got = ::pread(fd_, block, sizeof block, at);
            // An interrupted read is retried at the same offset.
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) throw std::system_error(errno, std::generic_category(), "reading the frame back");
            if (got == 0) return bytes;
            bytes.append(block, static_cast<std::size_t>(got));
            at += got;
        }
    }

private:
    int fd_;
};

}  // namespace

TuneSession::TuneSession(host::ScriptEnvironment& env, TuneSetup setup, FrameSource::Opener open)
    : env_(env),
      setup_(std::move(setup)),
      frames_(env, setup_.vi, setup_.facts.format, std::move(open), kCacheBytes),
      source_(new StreamClip(setup_.vi)) {}

TuneSession::~TuneSession() {
    // The chain holds the source; frames go before either.
    after_ = PVideoFrame();
    chain_ = PClip();
}

// Frame n as read into before_; false when the clip has no frame n. A
// frame past a known count is not looked for.
bool TuneSession::Before(std::int64_t n) {
    const std::int64_t count = setup_.facts.frames;
    // With an unknown (negative) count any n is tried, and an empty result from the cache means
    // there is no such frame.
    before_ = count >= 0 && n >= count ? nullptr : frames_.Get(n);
    return before_ != nullptr;
}

bool TuneSession::MakeChain(const tune::NamedValues& values, std::string& message) {
    // Names and values the binding cannot take are told as a run tells them.
    if (const host::Function* function = env_.FindFunction(setup_.function)) {
        try {
            CheckNamedArguments(*function, values);
        } catch (const UsageError& error) {
            message = error.what();
            return false;
        }
    }
    const tune::NamedValues arguments = Merged(setup_.facts.starting, values);
    const std::string text = Text(arguments);
    // Same text and a chain exists: the chain and any cached after_ stay valid.
    if (chain_ && text == chainArguments_) return true;
    // A failed build leaves no chain, so the next call tries again. The old filtered frame and its
    // number are dropped because they came from other values.
    chain_ = PClip();
    after_ = PVideoFrame();
    afterFrame_ = -1;
    try {
        chain_ = MakeFilterChain(env_, setup_.function, FilterInput(source_, setup_.fields),
                                 setup_.fields, setup_.vi, arguments);
    } catch (const AvisynthError& error) {
        message = error.msg;
        return false;
    } catch (const host::BindError& error) {
        message = error.what();
        return false;
    }
    // Recorded only on success, so a failed build is never taken as current.
    chainArguments_ = text;
    return true;
}

// Filters frame n into after_, unless it holds that frame already.
tune::Outcome TuneSession::Filter(std::int64_t n, const tune::NamedValues& values, std::string& message) {
    // Values are checked before the frame, so bad values are reported even for a frame that does
    // not exist.
    if (!MakeChain(values, message)) return tune::Outcome::BadValues;
    if (!Before(n)) return tune::Outcome::NoFrame;
    // after_ survives only while the chain is unchanged, so a matching frame number means the same
    // values too.
    if (after_ && afterFrame_ == n) return tune::Outcome::Done;
    after_ = PVideoFrame();
    StreamClip& source = static_cast<StreamClip&>(*source_);
    // The frame goes through the chain as the one frame of a one-frame run.
    const int index = 0;
    // The cached frame is placed at index 0 for the chain to read. Remove runs on both paths so
    // the source never holds on to it.
    source.Place(index, before_->frame);
    try {
        after_ = chain_->GetFrame(index, &env_);
    } catch (const AvisynthError& error) {
        source.Remove(index);
        // The filter's error leaves as std::runtime_error carrying the same message.
        throw std::runtime_error(error.msg);
    }
    source.Remove(index);
    if (!after_) throw std::runtime_error("the filter gave no frame");
    afterFrame_ = n;
    return tune::Outcome::Done;
}

tune::Outcome TuneSession::Frames(std::int64_t n, const tune::NamedValues& values, bool filtered,
                                  tune::FramePair& frames, std::string& message) {
    if (filtered) {
        const tune::Outcome outcome = Filter(n, values, message);
        if (outcome != tune::Outcome::Done) return outcome;
        frames.after = ReadableMemory(after_, setup_.facts.format);
    } else if (!Before(n)) {
        return tune::Outcome::NoFrame;
    }
    // before_ is set here, since Filter or Before has succeeded on either branch.
    frames.before = ReadableMemory(before_->frame, setup_.facts.format);
    return tune::Outcome::Done;
}

tune::Outcome TuneSession::RawFrame(std::int64_t n, const tune::NamedValues& values,
                                    std::string& bytes, std::string& message) {
    const tune::Outcome outcome = Filter(n, values, message);
    if (outcome != tune::Outcome::Done) return outcome;
    MemoryFile file;
    {
        // The inner scope ends the writer, staging buffer and ByteWriter before the memory file is
        // read back, and Flush has already pushed the buffered bytes into it.
        ByteWriter output(file.Fd(), 1 << 16);
        const std::unique_ptr<FrameWriter> writer = MakeWriter(output, setup_.raw);
        ByteBuffer staging(writer->StagingBytes());
        WriteSlot slot;
        slot.frame = ReadableMemory(after_, setup_.facts.format);
        // Frame properties come from the cached source frame.
        slot.frame.properties = &before_->properties;
        // The writer converts into staging: after_ stays as filtered.
        slot.staging = staging.data();
        // Stage, Emit and Finish run in that order, as for the single frame of a whole run.
        writer->Stage(slot);
        writer->Emit(slot);
        writer->Finish();
        output.Flush();
    }
    bytes = file.Contents();
    return tune::Outcome::Done;
}

}  // namespace cli
}  // namespace harnox
