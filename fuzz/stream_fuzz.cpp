#include "stream_fuzz.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "exact_frame.h"
#include "finding.h"
#include "memory_file.h"

namespace harnox::fuzz {
namespace {

// Small, so that a declared frame the fuzzer can't fill costs little; the
// command's own limit is a share of physical memory.
constexpr std::uint64_t kMaxFrameBytes = 4u << 20;
constexpr int kMaxFrames = 64;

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
