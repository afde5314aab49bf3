#include "cli/media/input_policy.h"

#include <cstring>
#include <new>

#include "cli/streams/stream_info.h"

namespace harnox {
namespace media {
namespace {

// Demuxers whose input is a list of other inputs, and what to call it.
struct ListKind {
    const char* demuxer;
    const char* what;
};
constexpr ListKind kLists[] = {
    {"hls", "an HLS playlist"},
    {"dash", "a DASH manifest"},
    {"concat", "a concatenation list"},
    {"imf", "an IMF composition playlist"},
    {"sdp", "a session description"},
    {"rtsp", "a session description"},
    {"rtp", "a session description"},
};

constexpr const char* kOnlyItsBytes = "harnox reads only the bytes it is given";

int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

}  // namespace

std::optional<std::string> RefusalOf(const AVInputFormat& demuxer) {
    for (const ListKind& list : kLists) {
        if (std::strcmp(demuxer.name, list.demuxer) == 0) {
            return std::string("is ") + list.what + " (" + demuxer.name +
                   "), which names other files or addresses; " + kOnlyItsBytes;
        }
    }
    if (demuxer.flags & AVFMT_NOFILE) {
        return std::string("is read by the ") + demuxer.name +
               " demuxer, which reads other sources than the input; " + kOnlyItsBytes;
    }
    return std::nullopt;
}

void ConfineToInput(AVFormatContext& format) {
    format.io_open = RefuseOpen;
    // The input itself is the command's own I/O callbacks, no protocol; the
    // empty list also stops any open that does not go through io_open.
    if (av_opt_set(&format, "protocol_whitelist", "", 0) < 0) throw std::bad_alloc();
}

int OpenConfined(AVIOContext& input, InputFormatPtr& format) {
    AVFormatContext* opening = avformat_alloc_context();
    if (!opening) throw std::bad_alloc();
    InputFormatPtr probing(opening);
    opening->pb = &input;
    opening->flags |= AVFMT_FLAG_CUSTOM_IO;
    ConfineToInput(*opening);
    const AVInputFormat* demuxer = nullptr;
    const int probed = av_probe_input_buffer2(&input, &demuxer, "", nullptr, 0,
                                              static_cast<unsigned>(opening->format_probesize));
    if (probed < 0) return probed;
    if (const std::optional<std::string> refusal = RefusalOf(*demuxer))
        throw cli::StreamFault(-1, *refusal);
    opening = probing.release();
    const int result = avformat_open_input(&opening, "", demuxer, nullptr);  // frees it on failure
    format.reset(opening);
    return result < 0 ? result : 0;
}

}  // namespace media
}  // namespace harnox
