// The PPM and PAM reader on any bytes after a config byte: headers with
// comments, concatenated images, images that change size part way.
#include "cli/streams/pnm.h"
#include "stream_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return harnox::fuzz::FuzzStream(
        data, size, [](harnox::cli::ByteReader& input, const harnox::cli::ReaderOptions& options) {
            return std::make_unique<harnox::cli::PnmReader>(input, options);
        });
}
