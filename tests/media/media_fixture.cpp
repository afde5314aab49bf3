/*
 * Builds test media with the ffmpeg command, reads results back with ffmpeg and ffprobe, and
 * pushes a file through the library's FileReader and FileWriter in process. Every tool call goes
 * through Run, which gives each child 120 seconds and turns a nonzero exit into a recorded test
 * failure while still handing back standard output, so the caller goes on comparing. Probe and the
 * frame helpers turn ffprobe's CSV and ffmpeg's framemd5 text into strings and millisecond-rounded
 * times that compare exactly. HostFrame packs all planes into one buffer that the reader's FrameIn
 * and the writer's FrameOut both point into, so CopyThrough passes each frame from reader to
 * writer through the same memory.
 */
#include "media_fixture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <memory>
#include <sstream>

#include "child_process.h"
#include "cli/media/media_reader.h"
#include "cli/media/media_writer.h"

namespace harnox {
namespace test {
namespace {

std::string Run(std::vector<std::string> argv) {
    ChildOptions options;
    options.deadline = std::chrono::milliseconds(120000);
    const ChildResult result = RunChild(argv, options);
    if (result.status != 0) {
        std::string command;
        for (const std::string& word : argv) command += word + " ";
        // The message rebuilds the command from its words, each followed by a space, then adds the
        // exit status and the child's standard error so a failed encode shows why.
        ADD_FAILURE() << command << "\nexited " << result.status << ": " << result.err;
    }
    return result.out;
}

}  // namespace

// gtest prints a parameter through PrintTo, so a failing parameterized case is named "mkv" or
// "mp4" rather than shown as the struct's bytes.
void PrintTo(const TaggedClip& clip, std::ostream* os) { *os << clip.name; }

std::string MakeTaggedClip(const TempDir& dir, const TaggedClip& clip) {
    const std::string srt = dir.File("in.srt");
    // Two cues, 0 to 0.2 s and 0.24 to 0.44 s, both inside the 0.48 s that -t keeps.
    WriteFile(srt,
              "1\n00:00:00,000 --> 00:00:00,200\nfirst\n\n"
              "2\n00:00:00,240 --> 00:00:00,440\nsecond\n\n");
    const std::string input = dir.File(std::string("in.") + clip.extension);
    // Input 0 is the picture, 1 the sine, 2 the SRT; noise with allf=t changes every frame, and
    // setsar=4/3 gives the pixel shape that VideoTraits later compares.
    std::vector<std::string> args = {
        "-f", "lavfi", "-i", "testsrc2=size=128x96:rate=25,noise=alls=20:allf=t,setsar=4/3",
        "-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-i", srt,
        "-t", "0.48", "-map", "0:v", "-map", "1:a"};
    // The subtitle map is added only for clips that ask for it, which the mp4 clip does not.
    if (clip.subtitles) args.insert(args.end(), {"-map", "2:s"});
    // ildct with field order tt marks the video interlaced top field first; these tags, the title
    // and the language are what ExpectEverythingElseKept checks on the output.
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p",
                             "-flags", "+ildct", "-field_order", "tt",
                             "-chroma_sample_location", "topleft", "-color_range", "tv", "-colorspace", "bt709", "-color_primaries",
                             "bt709", "-color_trc", "bt709", "-metadata", "title=A short test",
                             "-metadata:s:a:0", "language=fre"});
    // The clip's own codec options follow the shared ones, and the output path must come last on
    // an ffmpeg command line.
    args.insert(args.end(), clip.streamOptions.begin(), clip.streamOptions.end());
    args.push_back(input);
    Ffmpeg(args);
    return input;
}

void ExpectEverythingElseKept(const std::string& input, const std::string& output,
                              const TaggedClip& clip) {
    // The audio is compared by the MD5 of its copied packets, so any re-encoding or changed packet
    // fails, not only a change in sound.
    EXPECT_EQ(PacketHash(output, "0:a"), PacketHash(input, "0:a"));
    if (clip.subtitles) {
        // Both files' subtitles are turned into SRT text, so cue texts and times must match
        // whatever the container stores.
        EXPECT_EQ(Ffmpeg({"-i", output, "-map", "0:s", "-f", "srt", "-"}),
                  Ffmpeg({"-i", input, "-map", "0:s", "-f", "srt", "-"}));
    }
    // VideoTraits includes nb_read_frames, so the output must also keep the frame count.
    EXPECT_EQ(VideoTraits(output), VideoTraits(input));
    EXPECT_EQ(Probe(output, {"-show_entries", "format_tags=title"}), "A short test");
    EXPECT_EQ(Probe(output, {"-select_streams", "a:0", "-show_entries", "stream_tags=language"}),
              "fre");
}

void MakeKeyFramedClip(const std::string& path) {
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=96x64:rate=25,noise=alls=20:allf=t", "-f", "lavfi",
            "-i", "sine=sample_rate=48000", "-frames:v", "24", "-c:v", "libx264", "-preset",
            "veryfast", "-g", "6", "-c:a", "flac", path});
}

std::string Ffmpeg(const std::vector<std::string>& args) {
    // -nostdin keeps ffmpeg from waiting on the terminal, -y overwrites an existing output, and
    // -loglevel error limits standard error to errors.
    std::vector<std::string> argv = {"/usr/bin/ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    argv.insert(argv.end(), args.begin(), args.end());
    return Run(argv);
}

std::string Probe(const std::string& path, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/ffprobe", "-v", "error"};
    argv.insert(argv.end(), args.begin(), args.end());
    // csv=p=0 drops the section name, so each line holds only the comma-separated values, e.g.
    // "64,48".
    argv.insert(argv.end(), {"-of", "csv=p=0", path});
    std::string out = Run(argv);
    while (!out.empty() && (out.back() == '\n' || out.back() == ',')) out.pop_back();
    return out;
}

std::vector<std::string> FrameHashes(const std::string& path, const std::string& pix) {
    std::vector<std::string> args = {"-i", path, "-map", "0:v:0"};
    // Converting to pix before hashing lets two files stored in different formats be compared in
    // one.
    if (!pix.empty()) args.insert(args.end(), {"-pix_fmt", pix});
    args.insert(args.end(), {"-f", "framemd5", "-"});
    std::istringstream lines(Ffmpeg(args));
    std::vector<std::string> hashes;
    for (std::string line; std::getline(lines, line);) {
        // Lines starting with '#' are framemd5's header; any data line that does not split into
        // exactly six fields is dropped.
        if (line.empty() || line[0] == '#') continue;
        // stream, dts, pts, duration, size, hash
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, ',');) fields.push_back(field);
        // Keeps pts (field 2) with the hash (field 5), so callers can compare times and pictures
        // together or, through Hashes, pictures alone.
        if (fields.size() == 6) hashes.push_back(fields[2] + "," + fields[5]);
    }
    return hashes;
}

std::vector<std::string> Hashes(const std::vector<std::string>& frames) {
    std::vector<std::string> hashes;
    // Everything after the first comma: "40,abc" gives "abc"; with no comma, npos + 1 wraps to 0
    // and the whole line is kept.
    for (const std::string& frame : frames) hashes.push_back(frame.substr(frame.find(',') + 1));
    return hashes;
}

std::vector<double> FrameTimes(const std::string& path) {
    std::istringstream lines(
        Probe(path, {"-select_streams", "v:0", "-show_entries", "frame=best_effort_timestamp_time"}));
    std::vector<double> times;
    for (std::string line; std::getline(lines, line);)
        if (!line.empty()) times.push_back(std::round(std::stod(line) * 1000) / 1000);
    return times;
}

std::vector<double> ShiftedFrameTimes(const std::string& path) {
    // For a transport stream starting at 1.4 s, a frame at 1.44 becomes 0.04; rounding again after
    // the subtraction drops the new floating-point error.
    const double start = std::stod(Probe(path, {"-show_entries", "format=start_time"}));
    std::vector<double> times = FrameTimes(path);
    for (double& time : times) time = std::round((time - start) * 1000) / 1000;
    return times;
}

std::vector<double> FfmpegFrameTimes(const std::string& path, const std::string& output,
                                     const std::string& encoder) {
    // "dir/out.mkv" gives "dir/out.mkv.ffmpeg.mkv", keeping the extension so ffmpeg writes the
    // same container as the output.
    const std::string reference = output + ".ffmpeg" + output.substr(output.rfind('.'));
    // The later -c:v overrides -c copy for video only, so every other stream is copied as it is.
    Ffmpeg({"-i", path, "-map", "0", "-c", "copy", "-c:v", encoder, reference});
    return FrameTimes(reference);
}

std::string VideoTraits(const std::string& path) {
    // -count_frames decodes the whole stream, which is what fills nb_read_frames.
    return Probe(path, {"-select_streams", "v:0", "-count_frames", "-show_entries",
                        "stream=width,height,pix_fmt,r_frame_rate,avg_frame_rate,"
                        "sample_aspect_ratio,color_range,color_space,color_transfer,"
                        "color_primaries,chroma_location,field_order,nb_read_frames"});
}

ChildResult Harnox(std::vector<std::string> args, ChildOptions options) {
    // HARNOX_COMMAND becomes argv[0], and any deadline the caller set is replaced by two minutes.
    args.insert(args.begin(), HARNOX_COMMAND);
    options.deadline = std::chrono::milliseconds(120000);
    return RunChild(args, options);
}

std::string PacketHash(const std::string& path, const std::string& map) {
    return Ffmpeg({"-i", path, "-map", map, "-c", "copy", "-f", "md5", "-"});
}

// Offsets are gathered before the single resize, so every plane pointer is taken from the final
// buffer; rows are packed with a pitch of exactly one row's bytes and no padding.
HostFrame::HostFrame(const cli::StreamInfo& info) {
    const auto w = static_cast<std::size_t>(info.width);
    const auto h = static_cast<std::size_t>(info.height);
    const cli::PixelFormat format = info.format;
    std::size_t offsets[cli::FrameIn::kMaxPlanes] = {};
    std::size_t total = 0;
    for (int p = 0; p < format.PlaneCount(); ++p) {
        offsets[p] = total;
        total += format.RowBytes(format.PlaneWidth(p, w)) * format.PlaneHeight(p, h);
    }
    // Because the planes point into bytes, a copied HostFrame would still point into the
    // original's buffer.
    bytes.resize(total);
    for (int p = 0; p < format.PlaneCount(); ++p) {
        const auto pitch = static_cast<std::ptrdiff_t>(format.RowBytes(format.PlaneWidth(p, w)));
        in.planes[p] = {bytes.data() + offsets[p], pitch};
        // out shares in's memory, so the samples the reader writes are exactly what the writer
        // reads.
        out.planes[p] = {in.planes[p].data, pitch};
    }
}


std::string ReadHostFrames(const std::string& path, cli::PixelFormat* format, bool i420) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::string frames;
    try {
        media::MediaInputOptions options;
        options.fd = fd;
        options.i420 = i420;
        media::FileReader reader(options);
        // The format is reported before any frame is read, and only when a pointer was given.
        if (format) *format = reader.Info().format;
        HostFrame frame(reader.Info());
        while (reader.ReadFrame(frame.in)) frames.append(frame.bytes.begin(), frame.bytes.end());
    } catch (const std::exception& error) {
        // A thrown error becomes a test failure, and the frames read so far are still returned; fd
        // is closed either way.
        ADD_FAILURE() << path << ": " << error.what();
    }
    ::close(fd);
    return frames;
}

media::MediaOutputOptions WriteTo(const std::string& path, const std::string& encoder) {
    // All other fields keep their defaults.
    media::MediaOutputOptions options;
    options.path = path;
    options.encoder = encoder;
    return options;
}

CopyResult CopyThrough(const std::string& input, media::MediaOutputOptions output,
                       media::MediaInputOptions reading) {
    CopyResult result;
    const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
    // Without an open file no reader is made; the fault alone reports it.
    if (fd < 0) {
        result.fault = "cannot open " + input;
        return result;
    }
    std::unique_ptr<media::FileReader> reader;
    std::unique_ptr<media::FileWriter> writer;
    try {
        reading.fd = fd;
        // The reader and writer share one PacketRelay, and the writer gets the reader's streams
        // and info, so the reader must exist first.
        reading.relay = std::make_shared<media::PacketRelay>();
        reader = std::make_unique<media::FileReader>(reading);
        output.source = reader->Streams();
        output.relay = reading.relay;
        writer = std::make_unique<media::FileWriter>(output, reader->Info());
        HostFrame frame(reader->Info());
        // One FrameProperties is shared by in and out, so the properties read with a frame reach
        // the writer.
        cli::FrameProperties properties;
        frame.in.properties = &properties;
        frame.out.properties = &properties;
        // The inner catch lets Finish still run after a read or write fault; the outer catch
        // records a constructor or Finish error only when no earlier fault was kept.
        try {
            while (reader->ReadFrame(frame.in)) {
                // Frames are counted from 0 and skipped frames are still read: with skipFrames 5
                // and 12 frames read, frames 5 to 11 are written and frames ends at 12.
                if (result.frames >= reading.skipFrames) writer->WriteFrame(frame.out);
                ++result.frames;
            }
        } catch (const std::exception& error) {
            result.fault = error.what();
        }
        writer->Finish();
    } catch (const std::exception& error) {
        if (result.fault.empty()) result.fault = error.what();
    }
    // Writer first, then reader, and both before fd is closed, since the reader reads from fd.
    writer.reset();
    reader.reset();
    ::close(fd);
    return result;
}

}  // namespace test
}  // namespace harnox
