/*
 * Picks a frame reader for an input by its first byte, and a writer by the stream's container.
 * OpenReader only peeks at that byte, so the chosen reader's open still sees the whole header. The
 * kinds are tried in their order and the first whose probe accepts the byte wins, so an earlier
 * kind shadows a later one that would claim the same byte.
 */
#include "cli/streams/frame_stream.h"

#include "cli/streams/pnm.h"
#include "cli/streams/y4m.h"

namespace harnox {
namespace cli {

std::vector<InputKind> StreamKinds() {
    return {
        {"Y4M", [](int first) { return first == 'Y'; },
         [](ByteReader& input, const ReaderOptions& options) -> std::unique_ptr<FrameReader> {
             return std::make_unique<Y4mReader>(input, options);
         }},
        {"PNM", [](int first) { return first == 'P'; },
         [](ByteReader& input, const ReaderOptions& options) -> std::unique_ptr<FrameReader> {
             return std::make_unique<PnmReader>(input, options);
         }},
    };
}

std::unique_ptr<FrameReader> OpenReader(ByteReader& input, const ReaderOptions& options,
                                        const std::vector<InputKind>& kinds) {
    const int first = input.Peek();
    // Peek returns -1 only at the end of the stream, so an input with no bytes at all is refused
    // here.
    if (first < 0) throw StreamFault(-1, "the input is empty");
    for (const InputKind& kind : kinds) {
        if (kind.probe(first)) return kind.open(input, options);
    }
    throw StreamFault(-1, "not a Y4M, PPM or PAM stream");
}

std::unique_ptr<FrameReader> OpenReader(ByteReader& input, const ReaderOptions& options) {
    return OpenReader(input, options, StreamKinds());
}

std::unique_ptr<FrameWriter> MakeWriter(ByteWriter& output, const StreamInfo& info) {
    // Every container other than Y4M gets a PnmWriter.
    if (info.container == Container::Y4M) return std::make_unique<Y4mWriter>(output, info);
    return std::make_unique<PnmWriter>(output, info);
}

}  // namespace cli
}  // namespace harnox
