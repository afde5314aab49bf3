/*
 * Decides whether an output path goes to the media writer or to a raw writer, and for raw output
 * fills in the stream's container and, for Y4M, its header line. The lowercased extension drives
 * both choices. A raw format that cannot carry the video's pixel format is refused as a
 * StreamFault at frame -1.
 */
#include "cli/command/output_choice.h"

#include <algorithm>
#include <cctype>

#include "cli/streams/y4m_colour_space.h"

namespace harnox {
namespace cli {
namespace {

std::string Extension(const std::string& path) {
    // A dot counts only after the last slash: "dir.v/clip" has no extension, while "clip.Y4M"
    // gives "y4m". A trailing dot gives an empty extension.
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string extension = path.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool OneOf(const std::string& word, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return word == w; });
}

bool RawName(const std::string& extension) { return OneOf(extension, {"y4m", "ppm", "pam"}); }

// The Y4M header line of a video, as ffmpeg writes it.
std::string Y4mHeaderFor(const StreamInfo& info, const media::PictureTraits& traits) {
    // For example, 1920x1080 at 30000/1001 starts the header as "YUV4MPEG2 W1920 H1080
    // F30000:1001".
    std::string header = "YUV4MPEG2 W" + std::to_string(info.width) + " H" + std::to_string(info.height) +
                         " F" + std::to_string(info.fpsNumerator) + ":" + std::to_string(info.fpsDenominator);
    switch (info.fieldOrder) {
        case FieldOrder::TopFirst:
            header += " It";
            break;
        case FieldOrder::BottomFirst:
            header += " Ib";
            break;
        // Any other field order is written as progressive.
        default:
            header += " Ip";
            break;
    }
    header += " A" + std::to_string(traits.sampleAspect.num) + ":" + std::to_string(traits.sampleAspect.den);
    // Any chroma siting other than top-left or left falls to the 420jpeg tag. Y4mColourSpaceTag
    // gets this tag together with the pixel format.
    const char* siting = traits.chroma == media::ChromaSiting::TopLeft ? "420paldv"
                         : traits.chroma == media::ChromaSiting::Left  ? "420mpeg2"
                                                                        : "420jpeg";
    header += " C" + Y4mColourSpaceTag(info.format, siting);
    // A range that is neither full nor limited adds no XCOLORRANGE tag.
    if (traits.range == media::ColorRange::Full) header += " XCOLORRANGE=FULL";
    else if (traits.range == media::ColorRange::Limited) header += " XCOLORRANGE=LIMITED";
    return header;
}

}  // namespace

bool WritesMedia(const std::string& path, const std::string& format, bool mediaInput) {
    // An explicit --format always means the media writer, even for "-" or a .y4m name.
    if (!format.empty()) return true;
    if (path == "-") return false;
    const std::string extension = Extension(path);
    // Raw names are checked before mediaInput, so a media input written to .y4m, .ppm or .pam
    // still goes to a raw writer.
    if (RawName(extension)) return false;
    // For a media input, any other name goes to the media writer, even one without an extension.
    // For a raw input, only the listed container extensions do, and every other name stays raw.
    if (mediaInput) return true;
    return OneOf(extension, {"mkv", "mp4", "m4v", "mov", "webm", "avi", "nut", "ts", "m2ts",
                             "mts", "mxf", "flv", "ogv", "3gp", "mpg", "mpeg", "wmv", "asf"});
}

StreamInfo RawStreamFor(const StreamInfo& info, const std::string& path,
                        const media::PictureTraits& traits) {
    StreamInfo raw = info;
    const bool rgb = info.format.IsRGB();
    const std::string extension = Extension(path);
    // Each mismatch between the extension and the pixel format is checked separately, so each gets
    // its own message.
    if (rgb && extension == "y4m") {
        throw StreamFault(-1, std::string("Y4M carries no RGB and the video is ") +
                                  FormatName(info.format) + "; write .pam, or a video file");
    }
    if (!rgb && extension == "y4m" && !Y4mCarries(info.format)) {
        throw StreamFault(-1, "Y4M carries no " + FormatName(info.format) + "; write a video file");
    }
    if (!rgb && (extension == "ppm" || extension == "pam")) {
        throw StreamFault(-1, std::string("PPM and PAM carry RGB only and the video is ") +
                                  FormatName(info.format) + "; write .y4m, or a video file");
    }
    // RGB32 is the only RGB format refused for PPM here, because of its alpha.
    if (extension == "ppm" && info.format == PixelFormat::RGB32) {
        throw StreamFault(-1, "PPM carries no alpha and the video is RGB32; write .pam");
    }
    // Past the checks, RGB goes to PPM only for a .ppm name and to PAM for any other name, such as
    // "-". Non-RGB video goes to Y4M whatever the extension.
    if (rgb) {
        raw.container = extension == "ppm" ? Container::PPM : Container::PAM;
    } else {
        raw.container = Container::Y4M;
        raw.y4mHeader = Y4mHeaderFor(info, traits);
    }
    return raw;
}

}  // namespace cli
}  // namespace harnox
