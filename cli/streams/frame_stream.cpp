#include "cli/streams/frame_stream.h"

#include "cli/streams/pnm.h"
#include "cli/streams/y4m.h"

namespace harnox {
namespace cli {

std::unique_ptr<FrameReader> OpenReader(ByteReader& input, const ReaderOptions& options) {
    switch (input.Peek()) {
        case -1:
            throw StreamFault(-1, "the input is empty");
        case 'Y':
            return std::make_unique<Y4mReader>(input, options);
        case 'P':
            return std::make_unique<PnmReader>(input, options);
        default:
            throw StreamFault(-1, "not a Y4M, PPM or PAM stream");
    }
}

std::unique_ptr<FrameWriter> MakeWriter(ByteWriter& output, const StreamInfo& info) {
    if (info.container == Container::Y4M) return std::make_unique<Y4mWriter>(output, info);
    return std::make_unique<PnmWriter>(output, info);
}

}  // namespace cli
}  // namespace harnox
