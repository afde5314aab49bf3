// The input's other streams that the output's container cannot hold as they
// are: re-encoded into a codec it takes, in time with the video, or left out
// with a warning where nothing can carry them or --copy-only asks for it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "media_fixture.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

const char kSpan[] = "span=5";

struct Conversion {
    const char* name;
    std::vector<std::string> other;  // ffmpeg's input and codec for the other stream
    const char* input;               // file name, for the container
    const char* output;
    const char* codec;               // of the other stream in the output
    const char* encoder;             // ffmpeg's encoder of it, for a reference
    const char* converted;           // the line that says so
    const char* leftOut;             // the line --copy-only gives instead
};

void PrintTo(const Conversion& c, std::ostream* os) { *os << c.name; }

const char kSubtitles[] =
    "1\n00:00:00,200 --> 00:00:01,000\nHello\n\n"
    "2\n00:00:01,240 --> 00:00:01,900\nonce <i>again</i>\n";

const Conversion kConversions[] = {
    {"aac_into_webm", {"-f", "lavfi", "-i", "sine=f=440:r=44100", "-c:a", "aac"}, "in.mkv", "out.webm", "opus", "libopus",
     "stream #1 (audio, aac) re-encoded as opus: the webm container cannot hold aac",
     "leaving out stream #1 (audio, aac): the webm container cannot hold it"},
    {"ac3_into_webm", {"-f", "lavfi", "-i", "sine=f=300:r=48000", "-ac", "2", "-c:a", "ac3"}, "in.mkv", "out.webm",
     "opus", "libopus", "stream #1 (audio, ac3) re-encoded as opus: the webm container cannot hold ac3",
     "leaving out stream #1 (audio, ac3): the webm container cannot hold it"},
    // Starting half a second after the video, as the sound of a clip cut
    // from a longer one may.
    {"late_pcm_into_mp4", {"-itsoffset", "0.5", "-f", "lavfi", "-i", "sine=f=440:r=22050", "-c:a", "pcm_s16le"}, "in.mkv", "out.mp4", "aac", "aac",
     "stream #1 (audio, pcm_s16le) re-encoded as aac: the mp4 container cannot hold pcm_s16le",
     "leaving out stream #1 (audio, pcm_s16le): the mp4 container cannot hold it"},
    {"srt_into_mp4", {"-i", "subtitles.srt", "-c:s", "srt"}, "in.mkv", "out.mp4", "mov_text", "mov_text",
     "stream #1 (subtitle, subrip) re-encoded as mov_text: the mp4 container cannot hold subrip",
     "leaving out stream #1 (subtitle, subrip): the mp4 container cannot hold it"},
    {"srt_into_webm", {"-i", "subtitles.srt", "-c:s", "srt"}, "in.mkv", "out.webm", "webvtt", "webvtt",
     "stream #1 (subtitle, subrip) re-encoded as webvtt: the webm container cannot hold subrip",
     "leaving out stream #1 (subtitle, subrip): the webm container cannot hold it"},
};

// Two seconds of 64x48 video with the other stream beside it.
std::string MakeInput(const TempDir& dir, const Conversion& c) {
    WriteFile(dir.File("subtitles.srt"), kSubtitles);
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25"};
    for (const std::string& word : c.other) args.push_back(word == "subtitles.srt" ? dir.File(word) : word);
    args.insert(args.end(), {"-t", "2", "-c:v", "libx264", dir.File(c.input)});
    Ffmpeg(args);
    return dir.File(c.input);
}

// What ffmpeg says decoding the streams map selects of path: empty when
// they decode cleanly.
std::string DecodingErrors(const std::string& path, const std::string& map = "0") {
    return RunChild({"/usr/bin/ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", map, "-f", "null", "-"}).err;
}

struct Span {
    double start = 0;
    double end = 0;
};

// Where the decoded sound of path starts and ends, in seconds.
Span SoundSpan(const std::string& path) {
    const double rate = std::atof(Probe(path, {"-select_streams", "a:0", "-show_entries", "stream=sample_rate"}).c_str());
    std::istringstream frames(
        Probe(path, {"-select_streams", "a:0", "-show_entries", "frame=best_effort_timestamp_time,nb_samples"}));
    Span span;
    bool first = true;
    for (std::string line; std::getline(frames, line);) {
        double time = 0, samples = 0;
        char comma;
        std::istringstream fields(line);
        if (!(fields >> time >> comma >> samples)) continue;
        if (first) span.start = time;
        first = false;
        span.end = time + samples / rate;
    }
    return span;
}

// The overall RMS level of the decoded sound, in dB.
double Loudness(const std::string& path) {
    const std::string out = Ffmpeg({"-i", path, "-map", "0:a:0", "-af",
                                    "astats=metadata=1:reset=0,ametadata=print:key=lavfi.astats.Overall.RMS_level:file=-",
                                    "-f", "null", "-"});
    const std::size_t at = out.rfind('=');
    return at == std::string::npos ? 0.0 : std::atof(out.c_str() + at + 1);
}

class Converted : public ::testing::TestWithParam<Conversion> {};

TEST_P(Converted, ReencodedIntoTheContainersCodecInTimeWithTheVideo) {
    const Conversion& c = GetParam();
    TempDir dir;
    const std::string input = MakeInput(dir, c);
    const std::string output = dir.File(c.output);
    const ChildResult run = Harnox({input, output, kSpan});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(c.converted), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("leaving out"), std::string::npos) << run.err;
    const std::string video = output.find(".webm") != std::string::npos ? "vp9" : "h264";
    EXPECT_EQ(Probe(output, {"-show_entries", "stream=codec_name"}), video + "\n" + c.codec);
    const bool subtitles = c.codec == std::string("mov_text") || c.codec == std::string("webvtt");
    // The null muxer encodes no subtitles: those are read back as srt below.
    EXPECT_EQ(DecodingErrors(output, subtitles ? "0:V" : "0"), "");
    if (subtitles) {
        // Every event, its text and its times.
        const std::vector<std::string> asSrt = {"-map", "0:s:0", "-f", "srt", "-"};
        std::vector<std::string> in = {"-i", input}, out = {"-i", output};
        in.insert(in.end(), asSrt.begin(), asSrt.end());
        out.insert(out.end(), asSrt.begin(), asSrt.end());
        EXPECT_EQ(Ffmpeg(out), Ffmpeg(in));
        return;
    }
    // Where ffmpeg's own re-encoding of the sound starts and ends, to the
    // muxer's millisecond; a frame lost or added at either end shows.
    const std::string reference = dir.File(std::string("reference") + (video == "vp9" ? ".webm" : ".mp4"));
    Ffmpeg({"-i", input, "-map", "0:a", "-c:a", c.encoder, reference});
    const Span expected = SoundSpan(reference);
    const Span is = SoundSpan(output);
    ASSERT_GT(expected.end, 1.9);
    EXPECT_NEAR(is.start, expected.start, 0.002);
    EXPECT_NEAR(is.end, expected.end, 0.002);
    EXPECT_NEAR(Loudness(output), Loudness(input), 1.0);
}

TEST_P(Converted, CopyOnlyLeavesItOutAsBefore) {
    const Conversion& c = GetParam();
    TempDir dir;
    const std::string input = MakeInput(dir, c);
    const std::string output = dir.File(c.output);
    const ChildResult run = Harnox({"--copy-only", input, output, kSpan});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find(c.leftOut), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("re-encoded"), std::string::npos) << run.err;
    EXPECT_EQ(Probe(output, {"-show_entries", "stream=codec_type"}), "video");
}

INSTANTIATE_TEST_SUITE_P(Media, Converted, ::testing::ValuesIn(kConversions),
                         [](const ::testing::TestParamInfo<Conversion>& info) { return std::string(info.param.name); });

// Two transport streams joined: the sound turns from mono at 48 kHz to
// stereo at 44.1 kHz midway, and the resampler follows.
TEST(Converted, SoundThatChangesLayoutAndRateMidwayIsConvertedWhole) {
    TempDir dir;
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-f", "lavfi", "-i", "sine=f=440:r=48000", "-t", "1",
            "-c:v", "libx264", "-c:a", "mp2", "-ac", "1", dir.File("a.ts")});
    Ffmpeg({"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-f", "lavfi", "-i", "sine=f=440:r=44100", "-t", "1",
            "-c:v", "libx264", "-c:a", "mp2", "-ac", "2", "-output_ts_offset", "1", dir.File("b.ts")});
    WriteFile(dir.File("in.ts"), ReadFile(dir.File("a.ts")) + ReadFile(dir.File("b.ts")));
    const std::string output = dir.File("out.webm");
    const ChildResult run = Harnox({dir.File("in.ts"), output, kSpan});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("stream #1 (audio, mp2) re-encoded as opus"), std::string::npos) << run.err;
    EXPECT_EQ(Probe(output, {"-show_entries", "stream=codec_name"}), "vp9\nopus");
    // The joined pictures' own times overlap where the parts meet; the sound's
    // must not.
    EXPECT_EQ(DecodingErrors(output, "0:a"), "");
    // As long as both parts together, within half an opus frame.
    const Span first = SoundSpan(dir.File("a.ts"));
    const Span second = SoundSpan(dir.File("b.ts"));
    const Span is = SoundSpan(output);
    EXPECT_NEAR(is.end - is.start, (first.end - first.start) + (second.end - second.start), 0.010);
}

// Streams nothing converts: a time code track into webm, an attachment
// into mp4.
TEST(Converted, WhatNoCodecCarriesIsLeftOutWithAWarningNamingIt) {
    TempDir dir;
    WriteFile(dir.File("notes.txt"), "notes");
    struct Case {
        std::vector<std::string> make;
        const char* input;
        const char* output;
        const char* warning;
    };
    const Case cases[] = {
        {{"-timecode", "00:00:10:00"}, "in.mov", "out.webm",
         "leaving out stream #1 (data, none): the webm container cannot hold it"},
        {{"-attach", dir.File("notes.txt"), "-metadata:s:t", "mimetype=text/plain"}, "in.mkv", "out.mp4",
         "leaving out stream #1 (attachment, none): the mp4 container cannot hold it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=64x48:rate=25", "-t", "1",
                                         "-c:v", "libx264"};
        args.insert(args.end(), c.make.begin(), c.make.end());
        args.push_back(dir.File(c.input));
        Ffmpeg(args);
        ASSERT_EQ(Probe(dir.File(c.input), {"-show_entries", "stream=index"}), "0\n1");
        const ChildResult run = Harnox({dir.File(c.input), dir.File(c.output), kSpan});
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_NE(run.err.find(c.warning), std::string::npos) << run.err;
        EXPECT_EQ(Probe(dir.File(c.output), {"-show_entries", "stream=codec_type"}), "video");
    }
}

}  // namespace
}  // namespace test
}  // namespace harnox
