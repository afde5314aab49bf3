#include "stream_fuzz.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace harnox::fuzz {
namespace {

// Small, so that a declared frame the fuzzer can't fill costs little; the
// command's own limit is a share of physical memory.
constexpr std::uint64_t kMaxFrameBytes = 4u << 20;
constexpr int kMaxFrames = 64;

// A file in memory holding the stream, read from its start.
class MemoryFile {
public:
    MemoryFile(const std::uint8_t* data, std::size_t size) {
        fd_ = ::memfd_create("stream", MFD_CLOEXEC);
        if (fd_ < 0) std::abort();
        for (std::size_t at = 0; at < size;) {
            ssize_t put = ::write(fd_, data + at, size - at);
            if (put <= 0) std::abort();
            at += static_cast<std::size_t>(put);
        }
        if (::lseek(fd_, 0, SEEK_SET) != 0) std::abort();
    }
    ~MemoryFile() { ::close(fd_); }
    int Fd() const { return fd_; }

private:
    int fd_;
};

// Planes in separate allocations of exactly their rows' bytes, so that any
// byte stored outside them trips the address sanitizer.
class ExactFrame {
public:
    explicit ExactFrame(const cli::StreamInfo& info) {
        const auto w = static_cast<std::size_t>(info.width);
        const auto h = static_cast<std::size_t>(info.height);
        switch (info.format) {
            case cli::PixelFormat::YV12:
            case cli::PixelFormat::I420:
                main_.resize(w * h);
                u_.resize(w / 2 * (h / 2));
                v_.resize(w / 2 * (h / 2));
                pitch_ = w;
                chromaPitch_ = w / 2;
                break;
            case cli::PixelFormat::YUY2:
                pitch_ = 2 * w;
                break;
            case cli::PixelFormat::RGB24:
                pitch_ = 3 * w;
                break;
            case cli::PixelFormat::RGB32:
                pitch_ = 4 * w;
                break;
        }
        if (main_.empty()) main_.resize(pitch_ * h);
    }
    cli::FrameIn In() {
        return {main_.data(), static_cast<std::ptrdiff_t>(pitch_), u_.data(), v_.data(),
                static_cast<std::ptrdiff_t>(chromaPitch_)};
    }
    cli::FrameOut Out() const {
        return {main_.data(), static_cast<std::ptrdiff_t>(pitch_), u_.data(), v_.data(),
                static_cast<std::ptrdiff_t>(chromaPitch_)};
    }

private:
    std::vector<std::uint8_t> main_, u_, v_;
    std::size_t pitch_ = 0, chromaPitch_ = 0;
};

[[noreturn]] void Finding(const char* what) {
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

}  // namespace

int FuzzStream(const std::uint8_t* data, std::size_t size, const MakeReader& makeReader) {
    if (size == 0) return 0;
    const std::uint8_t config = data[0];
    // From a single byte up to the command's default, so that every header and
    // frame boundary meets a buffer boundary somewhere.
    const std::size_t bufferBytes = config & 0x80 ? 256 * 1024 : 1 + (config & 0x3f) * 7;
    cli::ReaderOptions options;
    options.i420 = (config & 0x40) != 0;
    options.limits.maxFrameBytes = kMaxFrameBytes;

    MemoryFile file(data + 1, size - 1);
    cli::ByteReader input(file.Fd(), bufferBytes);
    std::unique_ptr<cli::FrameReader> reader;
    try {
        reader = makeReader(input, options);
    } catch (const cli::StreamFault& fault) {
        if (fault.Frame() != -1) Finding("a header fault names a frame");
        return 0;
    }
    const cli::StreamInfo& info = reader->Info();
    if (info.width <= 0 || info.height <= 0 || info.bytesPerFrame == 0) {
        Finding("an accepted header declares no pixels");
    }
    ExactFrame frame(info);
    int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devNull < 0) std::abort();
    {
        cli::ByteWriter output(devNull, 4096);
        std::unique_ptr<cli::FrameWriter> writer = cli::MakeWriter(output, info);
        // Staging of exactly the size each side asks for, as the frame is.
        std::vector<std::uint8_t> readStaging(reader->StagingBytes());
        std::vector<std::uint8_t> writeStaging(writer->StagingBytes());
        try {
            cli::ReadSlot taken;
            taken.staging = readStaging.data();
            for (int n = 0; n < kMaxFrames; ++n) {
                taken.frame = frame.In();
                taken.properties.Reset();
                if (!reader->Take(taken)) break;
                // A regular file's samples are passed over in Take and
                // read in Complete, which finds a frame cut short.
                reader->Complete(taken);
                if (input.Position() > size) Finding("more bytes consumed than the stream holds");
                if (taken.properties.y4mTags.size() > size) {
                    Finding("frame tags longer than the stream");
                }
                cli::WriteSlot out;
                out.frame = frame.Out();
                out.frame.properties = &taken.properties;
                out.staging = writeStaging.data();
                writer->Stage(out);
                writer->Emit(out);
            }
        } catch (const cli::StreamFault& fault) {
            if (fault.Frame() < 0) Finding("a frame fault names no frame");
        }
        output.Flush();
    }
    ::close(devNull);
    return 0;
}

}  // namespace harnox::fuzz
