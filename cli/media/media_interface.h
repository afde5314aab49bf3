// What the command sees of the media library, which it loads with dlopen on
// first need: readers and writers of the containers and codecs FFmpeg's
// libraries handle, behind the command's own FrameReader and FrameWriter.
// Command and library are built together by the same compiler, so C++ types
// cross the boundary; the one C entry point only hands out the factory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cli/streams/byte_stream.h"
#include "cli/streams/frame_stream.h"

namespace harnox {
namespace media {

using cli::FrameIn;
using cli::FrameOut;
using cli::StreamInfo;

struct Rational {
    int num = 0;
    int den = 1;
};

struct MediaInputOptions {
    // The open input. A regular file is read by position (containers such as
    // mp4 need to seek); anything else is read forward through bytes, which
    // holds whatever was peeked at already and wakes up when cancelled.
    int fd = -1;
    cli::ByteReader* bytes = nullptr;
    bool i420 = false;  // 4:2:0 becomes I420 instead of YV12
    cli::FrameLimits limits;
    // The frames the caller will skip: the other streams start where the
    // first kept frame does.
    std::int64_t skipFrames = 0;
};

// Frames come with their pts, duration (in TimeBase) and field flags in
// their properties.
class MediaReader : public cli::FrameReader {
public:
    virtual Rational TimeBase() const = 0;
    // The frame count the container declares or its duration implies; -1
    // when it tells neither.
    virtual std::int64_t EstimatedFrames() const = 0;
};

struct MediaOutputOptions {
    std::string path;    // "-" for standard output
    std::string format;  // muxer name; empty: from the path's extension
    std::string encoder; // empty: libx264, or libvpx-vp9 for webm
    std::string crf;     // empty: the encoder's default (18 for x264)
    std::string preset;  // empty: the encoder's default (medium for x264)
    std::vector<std::pair<std::string, std::string>> encoderOptions;
    // Set when the caller skips frames: the output then starts at the first
    // kept frame rather than at the container's start.
    bool startsLate = false;
};

// Failures of the output, with a message that names what is at fault.
class OutputError : public cli::IoError {
public:
    using cli::IoError::IoError;
};

// A frame whose properties hold no pts follows the last one at the clip's
// frame rate. Emit throws OutputError. Finish (the pipeline calls it
// once, however the run ends) drains the encoder, copies the other streams up
// to the end of the last frame written (to their end when the input was read
// to its end) and writes the trailer; it throws OutputError. A writer
// destroyed without it finishes quietly, so a file is never left without
// trailer.
class MediaWriter : public cli::FrameWriter {};

class MediaLibrary {
public:
    // Throws cli::StreamFault (frame -1) for an input it cannot read.
    virtual std::unique_ptr<MediaReader> OpenReader(const MediaInputOptions& options) = 0;
    // source is the reader of the clip, whose other streams are copied; null
    // for a clip from a raw stream. Throws OutputError; no file is left
    // behind when it does.
    virtual std::unique_ptr<MediaWriter> OpenWriter(const MediaOutputOptions& options,
                                                    const StreamInfo& info,
                                                    MediaReader* source) = 0;
    // Whether path or format names a container the library writes.
    virtual bool KnowsContainer(const std::string& path, const std::string& format) = 0;

protected:
    ~MediaLibrary() = default;
};

// The entry point, extern "C" harnox::media::MediaLibrary* <kEntryPoint>(int).
// It returns null unless version is kInterfaceVersion.
constexpr const char* kEntryPoint = "HarnoxMediaLibrary";
constexpr int kInterfaceVersion = 1;
using EntryPoint = MediaLibrary* (*)(int version);

}  // namespace media
}  // namespace harnox
