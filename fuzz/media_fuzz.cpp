/*
 * OpenMedia fills the reader's options from a MediaInput, swaps in small frame limits and returns
 * null when the reader refuses the file at opening. It then checks that an accepted video has a
 * size within those limits and a frame rate. Harnesses then call TakeFrame until it returns false,
 * which points the slot at the exact frame memory and checks each frame's time. A StreamFault
 * thrown while taking frames goes to CheckFrameFault, which requires it to name a frame.
 */
#include "media_fuzz.h"

#include "finding.h"

namespace harnox::fuzz {
namespace {

// Far below the command's limits, so that a declared picture the fuzzer
// cannot back costs little; files of a few kilobytes hold no larger ones.
cli::FrameLimits SmallLimits() {
    cli::FrameLimits limits;
    limits.maxDimension = 1024;
    limits.maxFrameBytes = 8u << 20;
    return limits;
}

}  // namespace

std::unique_ptr<media::FileReader> OpenMedia(const MediaInput& input) {
    media::MediaInputOptions options;
    options.fd = input.fd;
    options.bytes = input.bytes;
    options.i420 = input.i420;
    options.limits = SmallLimits();
    options.skipFrames = input.skipFrames;
    options.relay = input.relay;
    std::unique_ptr<media::FileReader> reader;
    try {
        reader = std::make_unique<media::FileReader>(options);
    } catch (const cli::StreamFault& fault) {
        // A fault while opening is expected to carry frame -1; any other number would tie a header
        // failure to a frame.
        if (fault.Frame() != -1) Finding("a fault while opening names a frame");
        return nullptr;
    } catch (const cli::IoError&) {
        return nullptr;
    }
    const cli::StreamInfo& info = reader->Info();
    // The bounds are the ones the reader was given in options.limits, so a width or height over
    // 1024 means the reader accepted a size past its own limits.
    if (info.width <= 0 || info.height <= 0 || info.width > options.limits.maxDimension ||
        info.height > options.limits.maxDimension) {
        Finding("an accepted video's size is outside the frame limits");
    }
    if (info.fpsNumerator == 0 || info.fpsDenominator == 0) Finding("an accepted video has no frame rate");
    return reader;
}

bool TakeFrame(media::FileReader& reader, ExactFrame& frame, cli::ReadSlot& slot) {
    slot.frame = frame.In();
    // Clearing the properties first keeps an earlier frame's pts or duration from passing the
    // check below.
    slot.properties.Reset();
    if (!reader.Take(slot)) return false;
    reader.Complete(slot);
    // A frame needs both a pts and a duration, and the duration must be above zero.
    if (!slot.properties.pts || !slot.properties.duration || *slot.properties.duration <= 0) {
        Finding("a frame from a video file has no time or lasts none");
    }
    return true;
}

void CheckFrameFault(const cli::StreamFault& fault) {
    if (fault.Frame() < 0) Finding("a fault after the header names no frame");
}

}  // namespace harnox::fuzz
