// The media library's reader feeding its writer, as the command copies a
// video file: frames re-encoded, the other streams' packets copied through
// the relay, the output finished however the input ended. The first byte
// chooses the output and how the input is read; the rest is the input.
//   bit 0: mp4 instead of mkv
//   bit 1: the second encoder of the container (mkv: rawvideo instead of
//          ffv1; mp4: mjpeg instead of mpeg4), all fast on tiny frames
//   bit 2: 4:2:0 read as I420
//   bit 3: the first frame skipped, so the output starts late
//   bit 4: the input read forward, as from a pipe
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli/media/media_writer.h"
#include "media_fuzz.h"
#include "memory_file.h"

namespace {

// One output file per process, overwritten by every input; forked jobs
// have their own.
std::string OutputPath(bool mp4) {
    return "/tmp/harnox-media-copy-" + std::to_string(::getpid()) + (mp4 ? ".mp4" : ".mkv");
}

// The frames after the first skip, as the command writes a range that starts
// late.
void Copy(harnox::media::FileReader& reader, harnox::media::FileWriter& writer, std::int64_t skip) {
    using namespace harnox;
    fuzz::ExactFrame frame(reader.Info());
    cli::ReadSlot slot;
    try {
        for (int n = 0; n < fuzz::kMaxMediaFrames && fuzz::TakeFrame(reader, frame, slot); ++n) {
            if (n < skip) continue;
            cli::WriteSlot out;
            out.frame = frame.Out();
            out.frame.properties = &slot.properties;
            writer.Stage(out);
            writer.Emit(out);
        }
    } catch (const cli::StreamFault& fault) {
        fuzz::CheckFrameFault(fault);
    } catch (const cli::IoError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace harnox;
    if (size == 0) return 0;
    const std::uint8_t config = data[0];
    const bool mp4 = config & 1;
    const bool second = config & 2;

    fuzz::MemoryFile file(data + 1, size - 1);
    cli::ByteReader pipe(file.Fd());
    fuzz::MediaInput input;
    if (config & 16) {
        input.bytes = &pipe;
    } else {
        input.fd = file.Fd();
    }
    input.i420 = config & 4;
    input.skipFrames = config & 8 ? 1 : 0;
    input.relay = std::make_shared<media::PacketRelay>();
    std::unique_ptr<media::FileReader> reader = fuzz::OpenMedia(input);
    if (!reader) return 0;

    media::MediaOutputOptions output;
    output.path = OutputPath(mp4);
    output.format = mp4 ? "mp4" : "matroska";
    output.encoder = mp4 ? (second ? "mjpeg" : "mpeg4") : (second ? "rawvideo" : "ffv1");
    output.startsLate = input.skipFrames > 0;
    output.source = reader->Streams();
    output.relay = input.relay;
    try {
        media::FileWriter writer(output, reader->Info());
        Copy(*reader, writer, input.skipFrames);
        writer.Finish();
    } catch (const media::OutputError&) {
    }
    std::remove(output.path.c_str());
    return 0;
}
