#include "cli/command/command.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <system_error>

#include "cli/streams/byte_stream.h"
#include "cli/command/command_line.h"
#include "cli/command/fault_report.h"
#include "cli/pipeline/frame_range.h"
#include "cli/pipeline/field_clips.h"
#include "cli/pipeline/filter_chain.h"
#include "cli/streams/frame_stream.h"
#include "cli/streams/header_text.h"
#include "cli/command/interrupts.h"
#include "cli/pipeline/host_frames.h"
#include "cli/command/media_library.h"
#include "cli/command/module_path.h"
#include "cli/command/named_arguments.h"
#include "cli/command/output_choice.h"
#include "cli/command/output_file.h"
#include "cli/command/overwrite_consent.h"
#include "cli/command/page_opener.h"
#include "cli/pipeline/pipeline.h"
#include "cli/command/progress.h"
#include "cli/command/same_file.h"
#include "cli/command/run_summary.h"
#include "cli/command/span_hint.h"
#include "cli/command/strength_arguments.h"
#include "cli/command/tune_library.h"
#include "cli/command/tune_session.h"
#include "cli/pipeline/stream_clip.h"
#include "host/runtime.h"

#ifndef HARNOX_VERSION
#define HARNOX_VERSION "unknown"
#endif

namespace harnox {
namespace cli {
namespace {

const char kFunction[] = "Harnox";

// A failure that ends the command with a message and a status.
struct Failure {
    int status;
    std::string message;  // printed as it is, on its own line
};

Failure Fail(const std::string& message) { return {1, "harnox: " + message}; }
Failure Usage(const std::string& message) {
    return {2, "harnox: " + message + "\nTry 'harnox --help'."};
}

std::string InputName(const std::string& path) {
    return path == "-" ? "standard input" : QuoteName(path);
}
std::string OutputName(const std::string& path) {
    return path == "-" ? "standard output" : QuoteName(path);
}

// Descriptor that closes itself unless it is a standard one.
class File {
public:
    File() = default;
    explicit File(int fd) : fd_(fd) {}
    ~File() {
        if (fd_ > 2) ::close(fd_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    int Fd() const { return fd_; }
    // Closes now and reports the error a late write may show only here.
    int Close() {
        int fd = fd_;
        fd_ = -1;
        return fd > 2 ? ::close(fd) : 0;
    }

private:
    int fd_ = -1;
};

int CountOnlineCores() {
    long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
    return cores < 1 ? 1 : static_cast<int>(std::min(cores, 256L));
}

// Frame memory in flight stays within half of physical memory: about two
// frames per worker and a couple more (the frame waiting for the writer),
// and each worker's filter keeps its scratch, up to one and a half frames of
// its clip (the planes of a YUY2 frame and the line pass's rows), counted as
// two. Frames are limited to what one worker needs; a larger frame takes
// fewer workers (WorkersFor).
std::uint64_t PhysicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

constexpr std::uint64_t kFramesPerWorker = 2 + 2;

std::uint64_t FramesInFlight(int workers) {
    return kFramesPerWorker * static_cast<std::uint64_t>(workers) + 3;
}

std::uint64_t FrameMemory() { return PhysicalMemory() / 2; }

FrameLimits Limits() {
    FrameLimits limits;
    const std::uint64_t memory = FrameMemory();
    if (memory > 0)
        limits.maxFrameBytes = std::min(limits.maxFrameBytes, memory / FramesInFlight(1));
    return limits;
}

// The workers whose frames in flight fit in the memory budget beside the
// reserved bytes (a decoder's own frames), at most wanted and at least one
// (Limits keeps one within it).
int WorkersFor(int wanted, std::uint64_t frameBytes, std::uint64_t reserved) {
    const std::uint64_t memory = FrameMemory();
    if (memory == 0 || frameBytes == 0) return wanted;
    const std::uint64_t frames = (memory > reserved ? memory - reserved : 0) / frameBytes;
    if (frames >= FramesInFlight(wanted)) return wanted;
    return frames < FramesInFlight(1) ? 1 : static_cast<int>((frames - 3) / kFramesPerWorker);
}

// Frames a regular file holds, judged by its size; -1 for a pipe.
std::int64_t EstimateFrames(int fd, const StreamInfo& info) {
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || info.bytesPerFrame == 0) return -1;
    const auto size = static_cast<std::uint64_t>(status.st_size);
    if (size < info.leadingBytes) return 0;
    return static_cast<std::int64_t>((size - info.leadingBytes) / info.bytesPerFrame);
}

class Command {
public:
    explicit Command(Options options) : options_(std::move(options)) {}

    ~Command() {
        // Clips of the module go before the module, frames before the environment.
        filters_.clear();
        source_ = PClip();
        plugin_.reset();
    }

    bool Tuning() const { return options_.tune; }

    void Run() {
        if (const std::optional<std::string> refusal = RefuseOverwrite(options_))
            throw Fail(*refusal);
        LoadModule();
        OpenInput();
        CheckOutputTarget();
        CreateFilters();
        ReserveFirstFrames();
        // From here on an interrupt leaves whole frames and a finished output.
        interrupts_ = std::make_unique<InterruptWatch>();
        OpenOutput();
        Process();
    }

    // --tune: checks INPUT, the module and the arguments as a run does, then
    // serves the tuning page until interrupted.
    void Tune() {
        if (options_.input == "-")
            throw Fail("--tune needs a file it can read again, not standard input");
        // One chain checks the arguments as a run would; the page makes its
        // own for the values it tries.
        options_.threads = 1;
        // The page's raw frames are what a run writes to a pipe.
        options_.output = "-";
        LoadModule();
        OpenInput();
        CreateFilters();
        ReserveFirstFrames();
        tune::TuneLibrary& library = TuneLibrary();
        interrupts_ = std::make_unique<InterruptWatch>();
        TuneSession session(env_, TuneSetupFor(), [this] { return ReopenInput(); });
        if (!tune::IsLoopback(options_.listen)) {
            std::fprintf(stderr,
                         "harnox: warning: listening on %s: anyone who can reach it and has the "
                         "key can see the video\n",
                         options_.listen.c_str());
        }
        std::string why;
        const bool served = library.Serve(
            session, {options_.listen, options_.port}, interrupts_->Fd(),
            [this](const std::string& url) {
                std::fprintf(stderr, "harnox: tuning page at %s\n", url.c_str());
                std::fflush(stderr);
                if (options_.openPage) OpenInBrowser(url);
            },
            why);
        if (!served) throw Fail(EscapeControls(why));
    }

private:
    tune::TuneLibrary& TuneLibrary() {
        try {
            return LoadTuneLibrary();
        } catch (const LibraryLoadError& error) {
            throw Fail(EscapeControls(error.what()));
        }
    }

    TuneSetup TuneSetupFor() {
        const StreamInfo& info = reader_->Info();
        TuneSetup setup;
        tune::ClipFacts& facts = setup.facts;
        facts.input = options_.input;
        facts.width = info.width;
        facts.height = info.height;
        facts.format = info.format;
        facts.formatName = FormatName(info.format);
        // A video file's own count may be wrong: its packets tell it exactly.
        facts.frames = mediaReader_ ? mediaReader_->CountFrames() : totalFrames_;
        facts.rateNum = info.fpsNumerator;
        facts.rateDen = info.fpsDenominator;
        setup.fields = FilterFields();
        facts.filterWidth = vi_.width;
        facts.filterHeight = setup.fields ? vi_.height / 2 : vi_.height;
        facts.starting = StrengthArguments(options_.strength, options_.named);
        facts.defaultStrength = Options().strength;
        // Each frame goes through the filter as the one frame of a run would.
        setup.vi = VideoInfoFor(info, 1);
        setup.raw = info;
        if (mediaReader_) {
            try {
                setup.raw = RawStreamFor(info, options_.output, mediaReader_->Traits());
            } catch (const StreamFault& fault) {
                throw Fail(OutputName(options_.output) + ": " + EscapeControls(fault.what()));
            }
        }
        setup.function = kFunction;
        return setup;
    }

    // The input from its start once more, for the page's jumps backwards.
    OpenedInput ReopenInput() {
        struct Handles {
            explicit Handles(int fd) : file(fd), bytes(fd) {}
            File file;
            ByteReader bytes;
        };
        const std::string name = InputName(options_.input);
        const int fd = ::open(options_.input.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) throw std::runtime_error(name + ": cannot open: " + std::strerror(errno));
        auto handles = std::make_shared<Handles>(fd);
        OpenedInput opened;
        opened.holder = handles;
        try {
            opened.reader = OpenReader(handles->bytes, ReaderOptions{options_.i420, Limits()},
                                       InputKinds(fd));
        } catch (const Failure& failure) {
            throw std::runtime_error(failure.message);
        }
        return opened;
    }

    void LoadModule() {
        std::string path = options_.pluginPath.empty() ? DefaultModulePath() : options_.pluginPath;
        if (path.empty())
            throw Fail("cannot find the module beside the command; give --plugin PATH");
        try {
            plugin_ = host::Plugin::Load(path, env_);
        } catch (const host::LoadError& error) {
            throw Fail(EscapeControls(error.what()));
        }
        const host::Function* function = env_.FindFunction(kFunction);
        if (!function) throw Fail(QuoteName(path) + " registers no function " + kFunction);
        try {
            CheckNamedArguments(*function, options_.named);
        } catch (const UsageError& error) {
            throw Usage(error.what());
        }
    }

    void OpenInput() {
        threads_ = options_.threads > 0 ? options_.threads : CountOnlineCores();
        const std::string name = InputName(options_.input);
        if (options_.input == "-") {
            inputFile_ = std::make_unique<File>(0);
        } else {
            int fd = ::open(options_.input.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) throw Fail(name + ": cannot open: " + std::strerror(errno));
            inputFile_ = std::make_unique<File>(fd);
        }
        input_ = std::make_unique<ByteReader>(inputFile_->Fd());
        try {
            reader_ = OpenReader(*input_, ReaderOptions{options_.i420, Limits()},
                                 InputKinds(inputFile_->Fd()));
            if (!mediaReader_) totalFrames_ = EstimateFrames(inputFile_->Fd(), reader_->Info());
        } catch (const Failure&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw Fail(name + ": out of memory for the stream's buffers");
        } catch (const std::exception& error) {
            throw Fail(name + ": " + EscapeControls(error.what()));
        }
        if (options_.start > 0 || options_.frames >= 0) {
            reader_ = std::make_unique<FrameRange>(std::move(reader_), options_.start, options_.frames);
            totalFrames_ = FramesInRange(totalFrames_, options_.start, options_.frames);
            // Frames the user asked for are a count, not a guess.
            if (totalFrames_ == options_.frames) totalIsEstimate_ = false;
        }
        FitWorkersToMemory();
        try {
            for (int i = 0; i < threads_; ++i) readStaging_.emplace_back(reader_->StagingBytes());
        } catch (const std::bad_alloc&) {
            throw Fail(name + ": out of memory for the stream's buffers");
        }
    }

    // The stream formats, then anything else as a video file for the media
    // library.
    std::vector<InputKind> InputKinds(int fd) {
        std::vector<InputKind> kinds = StreamKinds();
        kinds.push_back({"media", [](int) { return true; },
                         [this, fd](ByteReader& input, const ReaderOptions& options) {
                             media::MediaInputOptions media;
                             media.fd = fd;
                             media.bytes = &input;
                             media.i420 = options.i420;
                             media.limits = options.limits;
                             media.frameMemory = FrameMemory();
                             media.skipFrames = options_.start;
                             // The other streams go to a video file written;
                             // a raw stream drops them.
                             if (WritesMedia(options_.output, options_.format, true))
                                 relay_ = Media().MakeRelay();
                             media.relay = relay_;
                             std::unique_ptr<media::MediaReader> reader = Media().OpenReader(media);
                             mediaReader_ = reader.get();
                             totalFrames_ = reader->EstimatedFrames();
                             // A container's count may be wrong, and one
                             // from its duration is a guess.
                             totalIsEstimate_ = true;
                             return std::unique_ptr<FrameReader>(std::move(reader));
                         }});
        return kinds;
    }

    // A frame too large for every worker to hold its share in memory takes
    // fewer workers rather than being refused.
    void FitWorkersToMemory() {
        const StreamInfo& info = reader_->Info();
        const int fitting = WorkersFor(threads_, info.bytesPerFrame,
                                       mediaReader_ ? mediaReader_->DecoderFrameBytes() : 0);
        if (fitting == threads_) return;
        std::fprintf(stderr,
                     "harnox: %dx%d frames take %llu MiB each; %d threads instead of %d keep "
                     "the frames in flight within memory\n",
                     info.width, info.height,
                     static_cast<unsigned long long>((info.bytesPerFrame + (1 << 20) - 1) >> 20),
                     fitting, threads_);
        threads_ = fitting;
    }

    media::MediaLibrary& Media() {
        try {
            return LoadMediaLibrary();
        } catch (const MediaLoadError& error) {
            throw Fail(EscapeControls(error.what()));
        }
    }

    // Refuses, before anything is written, an output that is the input (it
    // would destroy the input, or feed itself until the disk is full) and
    // video for a terminal. A path that names a terminal shows only once open.
    void CheckOutputTarget() const {
        struct stat input, output;
        const bool toStandardOutput = options_.output == "-";
        const bool outputExists = toStandardOutput ? ::fstat(1, &output) == 0
                                                   : ::stat(options_.output.c_str(), &output) == 0;
        if (outputExists && ::fstat(inputFile_->Fd(), &input) == 0 && SameFile(input, output)) {
            throw Fail(OutputName(options_.output) +
                       ": is the input file; writing it would destroy the input");
        }
        if (toStandardOutput) RefuseTerminal(1);
    }

    void RefuseTerminal(int fd) const {
        if (!::isatty(fd)) return;
        throw Fail(OutputName(options_.output) +
                   ": is a terminal; harnox writes video only to a file or a pipe");
    }

    // Whether the stream goes through the filter field by field. A stream
    // that mixes interlaced and progressive frames is filtered whole unless
    // --fields on says otherwise, and the user is told.
    bool FilterFields() const {
        if (options_.fields != FieldMode::Auto) return options_.fields == FieldMode::On;
        const FieldOrder order = reader_->Info().fieldOrder;
        return order == FieldOrder::TopFirst || order == FieldOrder::BottomFirst;
    }

    void WarnOfMixedFrames() const {
        if (options_.fields != FieldMode::Auto || reader_->Info().fieldOrder != FieldOrder::Mixed)
            return;
        std::fprintf(stderr,
                     "harnox: warning: the stream mixes interlaced and progressive frames (Im); "
                     "filtering whole frames (--fields on filters each field on its own)\n");
    }

    void CheckFieldHeight() const {
        if (SplitsIntoFields(vi_)) return;
        const std::string clip = std::to_string(vi_.width) + "x" + std::to_string(vi_.height);
        throw Fail(vi_.IsYV12()
                       ? "interlaced 4:2:0 is filtered field by field, which needs a height "
                         "divisible by 4; the clip is " + clip +
                             " (--fields off filters whole frames)"
                       : "filtering field by field needs an even height; the clip is " + clip +
                             " (--fields off filters whole frames)");
    }

    void CreateFilters() {
        const int frameCount = totalFrames_ >= 0 && totalFrames_ < INT32_MAX
                                   ? static_cast<int>(totalFrames_)
                                   : INT32_MAX;
        vi_ = VideoInfoFor(reader_->Info(), frameCount);
        source_ = new StreamClip(vi_);
        const bool fields = FilterFields();
        if (fields) CheckFieldHeight();
        WarnOfMixedFrames();
        const NamedArguments arguments = StrengthArguments(options_.strength, options_.named);
        for (int i = 0; i < threads_; ++i) {
            const PClip input = FilterInput(source_, fields);
            try {
                filters_.push_back(MakeFilterChain(env_, kFunction, input, fields, vi_, arguments));
            } catch (const AvisynthError& error) {
                // The module's message stays as it is, alone on its line.
                const VideoInfo& expected = input->GetVideoInfo();
                const std::optional<std::string> hint =
                    SpanHint(error.msg, expected.width, expected.height, fields);
                throw Failure{1, error.msg + (hint ? "\n" + *hint : std::string())};
            } catch (const host::BindError& error) {
                throw Usage(EscapeControls(error.what()));
            } catch (const FilterChainError& error) {
                throw Fail(error.what());
            }
        }
    }

    // Filtering a frame takes a frame for its samples and one for the result.
    // Both go back to the pool that the pipeline and the module draw from, so
    // a clip too large for memory is refused here, before the output exists.
    void ReserveFirstFrames() {
        const std::string clip = std::to_string(vi_.width) + "x" + std::to_string(vi_.height);
        try {
            PVideoFrame samples = env_.NewVideoFrame(vi_);
            PVideoFrame result = env_.NewVideoFrame(vi_);
        } catch (const AvisynthError& error) {
            throw Fail("cannot make the frames of a " + clip + " clip: " + error.msg);
        } catch (const std::bad_alloc&) {
            throw Fail("cannot make the frames of a " + clip + " clip: out of memory");
        }
    }

    void OpenOutput() {
        const std::string name = OutputName(options_.output);
        if (WritesMedia(options_.output, options_.format, mediaReader_ != nullptr)) {
            OpenMediaOutput(name);
            return;
        }
        StreamInfo info = reader_->Info();
        if (mediaReader_) {
            try {
                info = RawStreamFor(info, options_.output, mediaReader_->Traits());
            } catch (const StreamFault& fault) {
                throw Fail(name + ": " + EscapeControls(fault.what()));
            }
            if (mediaReader_->Traits().turned) {
                std::fprintf(stderr,
                             "harnox: warning: %s: a raw stream cannot hold the video's rotation; it "
                             "is dropped and the frames are written as stored\n",
                             name.c_str());
            }
        }
        MakeOutputFile(name);
        if (const int error = outputFile_->OpenInPlace())
            throw Fail(name + ": cannot open: " + std::strerror(error));
        if (options_.output != "-") RefuseTerminal(outputFile_->Fd());
        output_ = std::make_unique<ByteWriter>(outputFile_->Fd());
        writer_ = MakeWriter(*output_, info);
    }

    void MakeOutputFile(const std::string& name) {
        try {
            outputFile_ = std::make_unique<OutputFile>(options_.output);
        } catch (const std::system_error& error) {
            throw Fail(name + ": cannot open: " + std::strerror(error.code().value()));
        }
    }

    void OpenMediaOutput(const std::string& name) {
        MakeOutputFile(name);
        // The media writer opens the file itself, by name.
        outputFile_->Close();
        media::MediaOutputOptions media;
        media.path = options_.output;
        media.file = outputFile_->WritePath();
        media.format = options_.format;
        media.encoder = options_.encoder;
        media.crf = options_.crf;
        media.preset = options_.preset;
        media.encoderOptions = options_.encoderOptions;
        media.autorotate = options_.autorotate;
        media.startsLate = options_.start > 0;
        media.copyOnly = options_.copyOnly;
        media.quiet = options_.quiet;
        if (mediaReader_) {
            media.source = mediaReader_->Streams();
            media.relay = relay_;
        }
        try {
            writer_ = Media().OpenWriter(media, reader_->Info());
        } catch (const Failure&) {
            throw;
        } catch (const std::exception& error) {
            throw Fail(name + ": " + EscapeControls(error.what()));
        }
        // The media writer delivers its own bytes: the pipeline's byte writer
        // stays empty.
        output_ = std::make_unique<ByteWriter>(-1, 1);
    }

    void Process() {
        std::optional<Progress> progress;
        const auto start = std::chrono::steady_clock::now();
        if (!options_.quiet && ::isatty(2))
            progress.emplace(stderr, totalFrames_, totalIsEstimate_);
        PipelineWiring wiring{*reader_, *input_,
                              *writer_, *output_,
                              env_,     static_cast<StreamClip&>(*source_),
                              vi_,      reader_->Info().format,
                              filters_, nullptr,
                              interrupts_->Fd()};
        if (progress) wiring.onWritten = [&](std::int64_t done) { progress->Update(done); };
        wiring.readStaging = std::move(readStaging_);
        PipelineResult result = RunPipeline(wiring);
        if (progress) progress->Finish(result.framesWritten);
        if (const int error = outputFile_->Close(); error != 0 && result.faults.empty()) {
            result.faults.push_back({PipelineFault::Kind::Output, result.framesWritten,
                                     std::string("closing failed: ") + std::strerror(error)});
        }
        PutOutputInPlace(result);
        if (result.faults.empty() && result.stopped) {
            throw Failure{128 + InterruptWatch::Signal(),
                          "harnox: interrupted after " + std::to_string(result.framesWritten) +
                              " frames"};
        }
        if (result.faults.empty()) {
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            if (!options_.quiet)
                std::fprintf(stderr, "%s\n",
                             RunSummary(result.framesWritten, took.count(),
                                        SizeOfFile(options_.output), OutputName(options_.output))
                                 .c_str());
            return;
        }
        throw Failure{1, FaultReport(result, InputName(options_.input),
                                     OutputName(options_.output), options_.start)};
    }

    // A run that ends well, or with whole frames written before a fault or an
    // interrupt, replaces what the output named; any other leaves it as it
    // was (the temporary file goes with outputFile_).
    void PutOutputInPlace(PipelineResult& result) {
        // The media writer's file is closed before it moves.
        writer_.reset();
        const bool succeeded = result.faults.empty() && !result.stopped;
        if (!succeeded && result.framesWritten == 0) return;
        const int error = outputFile_->Commit();
        if (error != 0 && result.faults.empty()) {
            result.faults.push_back({PipelineFault::Kind::Output, result.framesWritten,
                                     std::string("cannot put the file in place: ") + std::strerror(error)});
        }
    }

    Options options_;
    int threads_ = 1;
    host::ScriptEnvironment env_;
    std::unique_ptr<host::Plugin> plugin_;
    std::unique_ptr<InterruptWatch> interrupts_;
    std::unique_ptr<File> inputFile_;
    std::unique_ptr<OutputFile> outputFile_;
    std::unique_ptr<ByteReader> input_;
    std::unique_ptr<ByteWriter> output_;
    // The input's other streams on their way from a video file's reader to
    // a video file's writer.
    std::shared_ptr<media::PacketRelay> relay_;
    std::unique_ptr<FrameReader> reader_;
    std::unique_ptr<FrameWriter> writer_;
    // Each worker's room for the reader's conversions.
    std::vector<ByteBuffer> readStaging_;
    // The reader and writer of video files, when the library made them.
    media::MediaReader* mediaReader_ = nullptr;
    std::int64_t totalFrames_ = -1;
    bool totalIsEstimate_ = false;
    VideoInfo vi_;
    PClip source_;
    std::vector<PClip> filters_;
};

}  // namespace

int RunCommand(const std::vector<std::string>& arguments) {
    Options options;
    try {
        options = ParseCommandLine(arguments);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "harnox: %s\nTry 'harnox --help'.\n", error.what());
        return 2;
    }
    if (options.help) {
        std::fputs(HelpText().c_str(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    if (options.version) {
        std::printf("harnox %s\n", HARNOX_VERSION);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    try {
        Command command(std::move(options));
        if (command.Tuning())
            command.Tune();
        else
            command.Run();
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s\n", failure.message.c_str());
        return failure.status;
    }
    return 0;
}

}  // namespace cli
}  // namespace harnox
