// The Y4M reader as the command opens it, on any bytes after a config byte.
#include "cli/streams/frame_stream.h"
#include "stream_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return harnox::fuzz::FuzzStream(
        data, size, [](harnox::cli::ByteReader& input, const harnox::cli::ReaderOptions& options) {
            return harnox::cli::OpenReader(input, options);
        });
}
