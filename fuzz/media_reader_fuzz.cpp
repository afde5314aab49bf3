// The media library's reader on any bytes, as the command reads a video file
// from disk: up to kMaxMediaFrames frames decoded into exact frame memory,
// then the rest of the input read for the other streams, whose packets the
// relay hands out as a writer would take them.
#include "cli/media/input_streams.h"
#include "media_fuzz.h"
#include "memory_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace harnox;
    fuzz::MemoryFile file(data, size);
    fuzz::MediaInput input;
    input.fd = file.Fd();
    input.relay = std::make_shared<media::PacketRelay>();
    std::unique_ptr<media::FileReader> reader = fuzz::OpenMedia(input);
    if (!reader) return 0;

    fuzz::ExactFrame frame(reader->Info());
    cli::ReadSlot slot;
    try {
        for (int n = 0; n < fuzz::kMaxMediaFrames; ++n)
            if (!fuzz::TakeFrame(*reader, frame, slot)) break;
    } catch (const cli::StreamFault& fault) {
        fuzz::CheckFrameFault(fault);
    } catch (const cli::IoError&) {
    }

    const media::InputStreams& streams = *reader->Streams();
    const std::vector<AVRational>& timeBases = streams.TimeBases();
    input.relay->KeepOnly(std::vector<bool>(timeBases.size(), true));
    try {
        input.relay->ReadRest(AV_NOPTS_VALUE);
    } catch (const cli::IoError&) {
    }
    while (media::PacketPtr packet = input.relay->PopStartingBefore(AV_NOPTS_VALUE, timeBases)) {
        input.relay->Recycle(std::move(packet));
    }
    return 0;
}
