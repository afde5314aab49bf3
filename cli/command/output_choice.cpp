#include "cli/command/output_choice.h"

#include <algorithm>
#include <cctype>

namespace harnox {
namespace cli {
namespace {

std::string Extension(const std::string& path) {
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

}  // namespace

bool WritesMedia(const std::string& path, const std::string& format, bool mediaInput) {
    if (!format.empty()) return true;
    if (path == "-") return false;
    const std::string extension = Extension(path);
    if (RawName(extension)) return false;
    if (mediaInput) return true;
    return OneOf(extension, {"mkv", "mp4", "m4v", "mov", "webm", "avi", "nut", "ts", "m2ts",
                             "mts", "mxf", "flv", "ogv", "3gp", "mpg", "mpeg", "wmv", "asf"});
}

StreamInfo RawStreamFor(const StreamInfo& info, const std::string& path) {
    StreamInfo raw = info;
    const bool rgb = info.format == PixelFormat::RGB24 || info.format == PixelFormat::RGB32;
    const std::string extension = Extension(path);
    if (rgb && extension == "y4m") {
        throw StreamFault(-1, std::string("Y4M carries no RGB and the video is ") +
                                  FormatName(info.format) + "; write .pam, or a video file");
    }
    if (!rgb && (extension == "ppm" || extension == "pam")) {
        throw StreamFault(-1, std::string("PPM and PAM carry RGB only and the video is ") +
                                  FormatName(info.format) + "; write .y4m, or a video file");
    }
    if (extension == "ppm" && info.format == PixelFormat::RGB32) {
        throw StreamFault(-1, "PPM carries no alpha and the video is RGB32; write .pam");
    }
    if (rgb) raw.container = extension == "ppm" ? Container::PPM : Container::PAM;
    else raw.container = Container::Y4M;
    return raw;
}

}  // namespace cli
}  // namespace harnox
