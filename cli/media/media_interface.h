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

// The library's own objects, which the command only holds and hands on.
// Packets of the input's other streams on their way from the reader to the
// writer (MediaLibrary::MakeRelay):
class PacketRelay;
// The input's streams, tags and chapters, as the reader found them
// (MediaReader::Streams):
class InputStreams;

// What a video file tells of its pictures beyond StreamInfo, as a raw
// stream's header needs it.
enum class ColorRange { Unspecified, Limited, Full };
// Where 4:2:0 chroma samples lie: left of centre between two rows (MPEG-2),
// on the top-left luma sample (PAL DV), or anywhere else (centred, JPEG).
enum class ChromaSiting { Left, TopLeft, Other };
struct PictureTraits {
    Rational sampleAspect{0, 0};  // 0:0 when unknown
    ChromaSiting chroma = ChromaSiting::Other;
    ColorRange range = ColorRange::Unspecified;
    // A display matrix turns or mirrors the pictures for showing, which a
    // raw stream cannot say.
    bool turned = false;
};

struct MediaInputOptions {
    // The open input. A regular file is read by position (containers such as
    // mp4 need to seek); anything else is read forward through bytes, which
    // holds whatever was peeked at already and wakes up when cancelled.
    int fd = -1;
    cli::ByteReader* bytes = nullptr;
    bool i420 = false;  // 4:2:0 becomes I420 instead of YV12
    cli::FrameLimits limits;
    // What all frames in flight may take, the decoder's own among them; the
    // decoder takes fewer threads for frames too large to give each one its
    // own. 0: no bound.
    std::uint64_t frameMemory = 0;
    // The frames the caller will skip: the other streams start where the
    // first kept frame does.
    std::int64_t skipFrames = 0;
    // Where the packets of the other streams go for a writer to copy; null:
    // they are dropped.
    std::shared_ptr<PacketRelay> relay;
};

// Frames come with their pts, duration (in TimeBase) and field flags in
// their properties.
//
// SeekToFrame works on a regular file read without a relay (a reader that
// copies the other streams only goes forward) whose packets number the
// frames exactly (as CountFrames tells): it starts decoding at the key frame
// before the frame and drops the frames before it, so the next Take gives
// the same samples and properties as a read from the start. A frame at or
// past the end is found too: the next Take then tells the end. False when it
// cannot jump: the reader is left where it was, unless the file turned out
// to differ from what its packets said, when the next Take throws; either
// way the caller opens the input again and reads forward to the frame.
class MediaReader : public cli::FrameReader {
public:
    virtual Rational TimeBase() const = 0;
    // The frame count the container declares or its duration implies; -1
    // when it tells neither.
    virtual std::int64_t EstimatedFrames() const = 0;
    virtual PictureTraits Traits() const = 0;
    // For a writer that copies the other streams and keeps the video's traits.
    virtual std::shared_ptr<const InputStreams> Streams() const = 0;
    // The memory the decoder's own frames take, beside the frames handed out.
    virtual std::uint64_t DecoderFrameBytes() const = 0;
    // The exact number of frames a read from the start gives, found by
    // reading the video's packets once without decoding them; -1 when they
    // do not tell it exactly or the input is not a regular file. A long file
    // takes a moment.
    virtual std::int64_t CountFrames() = 0;
};

struct MediaOutputOptions {
    std::string path;    // "-" for standard output; names the output in messages
    // Where the bytes go when not to path itself (a temporary file the
    // caller puts in place); the container is still told from path.
    std::string file;
    std::string format;  // muxer name; empty: from the path's extension
    std::string encoder; // empty: libx264, or libvpx-vp9 for webm
    std::string crf;     // empty: the encoder's default (18 for x264)
    std::string preset;  // empty: the encoder's default (medium for x264)
    std::vector<std::pair<std::string, std::string>> encoderOptions;
    // Where the container cannot show the input's display matrix, the
    // pictures are turned as it says; false keeps them as stored.
    bool autorotate = true;
    // Set when the caller skips frames: the output then starts at the first
    // kept frame rather than at the container's start.
    bool startsLate = false;
    // Streams the container cannot hold are left out rather than re-encoded.
    bool copyOnly = false;
    // No note of the encoder chosen by default (warnings stay).
    bool quiet = false;
    // For a clip from a video file: its reader's Streams, copied beside the
    // video, and the relay that reader fills. Null for a raw stream.
    std::shared_ptr<const InputStreams> source;
    std::shared_ptr<PacketRelay> relay;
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
// to its end; the relay has the reader read what it needs) and writes the
// trailer; it throws OutputError. A writer
// destroyed without it finishes quietly, so a file is never left without
// trailer. FramesFinished counts the frames whose packets the encoder gave
// back, which lag the frames emitted by its lookahead.
class MediaWriter : public cli::FrameWriter {};

class MediaLibrary {
public:
    // Throws cli::StreamFault (frame -1) for an input it cannot read.
    virtual std::unique_ptr<MediaReader> OpenReader(const MediaInputOptions& options) = 0;
    // Throws OutputError; no file it created is left behind when it does,
    // and nothing it did not create is removed.
    virtual std::unique_ptr<MediaWriter> OpenWriter(const MediaOutputOptions& options,
                                                    const StreamInfo& info) = 0;
    // An empty relay, for one reader and one writer.
    virtual std::shared_ptr<PacketRelay> MakeRelay() = 0;
    // Whether path or format names a container the library writes.
    virtual bool KnowsContainer(const std::string& path, const std::string& format) = 0;

protected:
    ~MediaLibrary() = default;
};

// The entry point, extern "C" harnox::media::MediaLibrary* <kEntryPoint>(int).
// It returns null unless version is kInterfaceVersion.
constexpr const char* kEntryPoint = "HarnoxMediaLibrary";
constexpr int kInterfaceVersion = 6;
using EntryPoint = MediaLibrary* (*)(int version);

}  // namespace media
}  // namespace harnox
