// The library's one exported symbol: the factory the command finds with dlsym.
#include <cstring>

#include "cli/media/media_interface.h"
#include "cli/media/media_reader.h"
#include "cli/media/ffmpeg.h"
#include "cli/media/media_writer.h"
#include "cli/media/packet_relay.h"

namespace harnox {
namespace media {
namespace {

// Each open hands the caller a fresh FileReader or FileWriter to own; the relay is shared so that
// one reader and one writer can both hold it.
class Library final : public MediaLibrary {
public:
    std::unique_ptr<MediaReader> OpenReader(const MediaInputOptions& options) override {
        return std::make_unique<FileReader>(options);
    }

    std::unique_ptr<MediaWriter> OpenWriter(const MediaOutputOptions& options,
                                            const StreamInfo& info) override {
        return std::make_unique<FileWriter>(options, info);
    }

    std::shared_ptr<PacketRelay> MakeRelay() override { return std::make_shared<PacketRelay>(); }

    // An explicit format names the muxer and the path is ignored; without one, av_guess_format
    // picks by the path's extension, so "clip.webm" finds the webm muxer.
    bool KnowsContainer(const std::string& path, const std::string& format) override {
        return av_guess_format(format.empty() ? nullptr : format.c_str(),
                               format.empty() ? path.c_str() : nullptr, nullptr) != nullptr;
    }
};

}  // namespace
}  // namespace media
}  // namespace harnox

// The static instance lives as long as the process, so the pointer stays valid while the library
// is loaded; a mismatched version gets null.
extern "C" __attribute__((visibility("default"))) harnox::media::MediaLibrary* HarnoxMediaLibrary(
    int version) {
    static harnox::media::Library library;
    return version == harnox::media::kInterfaceVersion ? &library : nullptr;
}
