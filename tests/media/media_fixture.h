// Inputs made by ffmpeg, outputs read back by ffmpeg and ffprobe, and a
// straight copy through the media library's reader and writer in process.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "cli/media/media_interface.h"
#include "child_process.h"
#include "test_files.h"

namespace harnox {
namespace test {

// Twelve frames (0.48 s) of noisy 128x96 H.264, interlaced top field first,
// with tagged colours and chroma siting, a 4:3 pixel shape and a title, with a sine in French, and subtitles when asked.
struct TaggedClip {
    const char* name;
    const char* extension;
    std::vector<std::string> streamOptions;  // ffmpeg's, for the other streams' codecs
    bool subtitles;
};

// H.264, FLAC and SRT in mkv; H.264 and AAC in mp4.
const TaggedClip kMkvClip{"mkv", "mkv", {"-c:a", "flac", "-c:s", "srt"}, true};
const TaggedClip kMp4Clip{"mp4", "mp4", {"-c:a", "aac", "-b:a", "64k"}, false};

void PrintTo(const TaggedClip& clip, std::ostream* os);

// Makes the clip in dir as in.EXTENSION; its path.
std::string MakeTaggedClip(const TempDir& dir, const TaggedClip& clip);

// Everything of input but the video's pictures is in output: the audio's
// packets, the subtitles, the video's traits, the title and the language.
void ExpectEverythingElseKept(const std::string& input, const std::string& output,
                              const TaggedClip& clip);

// 24 frames of noisy 96x64 H.264 with a key frame every 6, and FLAC, in an
// mkv at path: the clip that faults damage.
void MakeKeyFramedClip(const std::string& path);

// Runs ffmpeg (quiet, never asking) with args; its standard output. A failure
// fails the test and returns what it printed.
std::string Ffmpeg(const std::vector<std::string>& args);

// ffprobe -v error args... -of csv=p=0 path; its standard output without the
// final line end.
std::string Probe(const std::string& path, const std::vector<std::string>& args);

// One line per decoded frame of the first video stream, "pts,hash", the hash
// taken of the frame in pixel format pix (its own when empty).
std::vector<std::string> FrameHashes(const std::string& path, const std::string& pix = "");

// The hashes alone, of lines from FrameHashes.
std::vector<std::string> Hashes(const std::vector<std::string>& frames);

// Each video frame's time in seconds as the file stores it, to the
// millisecond (mkv's precision).
std::vector<double> FrameTimes(const std::string& path);

// The frame times of path less its start time, to the millisecond.
std::vector<double> ShiftedFrameTimes(const std::string& path);

// The frame times of ffmpeg's own copy of path into output's container with
// the video encoded by encoder and every other stream copied: where the
// frames belong in the output.
std::vector<double> FfmpegFrameTimes(const std::string& path, const std::string& output,
                                     const std::string& encoder);

// Size, pixel format and shape, frame rate, colour tags, chroma siting, field
// order and frame count of
// the first video stream, as ffprobe tells them.
std::string VideoTraits(const std::string& path);

// MD5 of the packets of the streams map selects (e.g. "0:a"), copied as they are.
std::string PacketHash(const std::string& path, const std::string& map);

// Frame memory for one host frame of info's size and format, planes packed
// one after another in the order Y4M, PPM and PAM carry them.
struct HostFrame {
    explicit HostFrame(const cli::StreamInfo& info);
    std::vector<std::uint8_t> bytes;
    cli::FrameIn in;
    cli::FrameOut out;
};

// The host frames the library's reader makes of path, one after another,
// and the format it reads them as.
std::string ReadHostFrames(const std::string& path, cli::PixelFormat* format = nullptr,
                           bool i420 = false);

// Runs the built command with args (its path first).
ChildResult Harnox(std::vector<std::string> args, ChildOptions options = {});

struct CopyResult {
    std::int64_t frames = 0;
    std::string fault;  // the reader's or writer's message, empty on success
};

// Options that write path with the defaults.
media::MediaOutputOptions WriteTo(const std::string& path, const std::string& encoder = "");

// Reads input with the library's reader and writes every frame unchanged
// with its writer, which it finishes also after a fault.
CopyResult CopyThrough(const std::string& input, media::MediaOutputOptions output,
                       media::MediaInputOptions reading = {});

}  // namespace test
}  // namespace harnox
