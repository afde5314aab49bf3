// Hostile streams through the built command, with its address space capped
// (under AddressSanitizer, each allocation) so that a size taken on trust
// shows as a failed allocation: each ends, without hanging, with status 1 and
// a message naming the fault, and with the complete frames before the fault
// written exactly as a clean run writes them from the stream cut at the fault.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

#include "child_process.h"
#include "clip_model.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

constexpr unsigned long long kAddressSpaceCap = 1ull << 30;
// Only ends a run that hangs: far beyond any of these runs, also under load.
constexpr std::chrono::milliseconds kDeadline{120000};

struct HostileCase {
    std::string name;
    std::string stream;
    // Bytes of the stream before the fault that make a valid stream of their
    // own, or npos for a fault before the first whole frame (no output at
    // all).
    std::size_t cleanPrefix;
    std::string message;  // a part of the message
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

ChildResult RunCommand(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {HARNOX_COMMAND, "--threads", "2"};
    argv.insert(argv.end(), args.begin(), args.end());
    ChildOptions options;
    options.deadline = kDeadline;
    if (kAddressSanitizer) {
        // Its shadow memory rules out an address-space cap; its own limit on a
        // single allocation ends the command with a report instead.
        const char* inherited = std::getenv("ASAN_OPTIONS");
        options.environment = {std::string("ASAN_OPTIONS=") + (inherited ? inherited : "") +
                               ":max_allocation_size_mb=" + std::to_string(kAddressSpaceCap >> 20)};
    } else {
        options.addressSpaceBytes = kAddressSpaceCap;
    }
    return RunChild(argv, options);
}

class HostileStreams : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileStreams, EndWithStatusOneAMessageAndTheCompleteFrames) {
    const HostileCase& c = GetParam();
    TempDir dir;
    WriteFile(dir.File("in"), c.stream);
    const ChildResult run = RunCommand({dir.File("in"), dir.File("out")});
    ASSERT_FALSE(run.killed) << "still running after " << kDeadline.count() << " ms";
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("harnox: " + dir.File("in") + ": "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    if (c.cleanPrefix == std::string::npos) {
        EXPECT_FALSE(Exists(dir.File("out")));
        return;
    }
    WriteFile(dir.File("prefix"), c.stream.substr(0, c.cleanPrefix));
    const ChildResult clean = RunCommand({dir.File("prefix"), dir.File("clean")});
    ASSERT_EQ(clean.status, 0) << clean.err;
    EXPECT_TRUE(ReadFile(dir.File("out")) == ReadFile(dir.File("clean")));
}

// Bytes from a fixed generator; the first is never 'Y' or 'P', which would
// choose a reader.
std::string RandomBytes(std::size_t count, std::uint32_t seed) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes += static_cast<char>(seed >> 24);
    }
    if (bytes[0] == 'Y' || bytes[0] == 'P') bytes[0] = '\x9c';
    return bytes;
}

const Clip k420 = MakeClip(StreamKind::Y4m420, 80, 72, 3, 21);
const Clip k422 = MakeClip(StreamKind::Y4m422, 80, 72, 3, 22);
const Clip kPpm = MakeClip(StreamKind::Ppm, 80, 72, 3, 23);
const Clip kPam = MakeClip(StreamKind::PamRgb, 80, 72, 3, 24);
const Clip kPamAlpha = MakeClip(StreamKind::PamRgba, 80, 72, 3, 25);

std::string Frames(const Clip& clip, std::size_t count) {
    std::string bytes =
        clip.kind == StreamKind::Y4m420 || clip.kind == StreamKind::Y4m422 ? Y4mHeader(clip) : "";
    for (std::size_t k = 0; k < count; ++k) bytes += EncodeFrame(clip, k);
    return bytes;
}

// count 80x72 grey images of maxval, two bytes a sample, the last one's
// sample at row, column one above maxval when row or column is not 0.
std::string DeepGrey(unsigned maxval, std::size_t count, std::size_t row, std::size_t column) {
    std::string stream;
    for (std::size_t k = 0; k < count; ++k) {
        std::string samples;
        for (std::size_t i = 0; i < 80 * 72; ++i) {
            unsigned value = static_cast<unsigned>((i * 7 + k * 13) % (maxval + 1));
            if (k + 1 == count && (row || column) && i == row * 80 + column) value = maxval + 1;
            samples += static_cast<char>(value >> 8);
            samples += static_cast<char>(value & 255);
        }
        stream += "P5\n80 72\n" + std::to_string(maxval) + "\n" + samples;
    }
    return stream;
}

// A header-level case: nothing before the fault is a stream.
HostileCase Header(std::string name, std::string stream, std::string message) {
    return {std::move(name), std::move(stream), std::string::npos, std::move(message)};
}

// good complete frames of clip, then tail.
HostileCase After(std::string name, const Clip& clip, std::size_t good, const std::string& tail,
                  std::string message) {
    const std::string prefix = Frames(clip, good);
    return {std::move(name), prefix + tail, good == 0 ? std::string::npos : prefix.size(),
            std::move(message)};
}

INSTANTIATE_TEST_SUITE_P(
    Command, HostileStreams,
    ::testing::Values(
        Header("Empty", "", "the input is empty"),
        Header("RandomBytes", RandomBytes(5000, 1), "not a Y4M, PPM or PAM stream"),
        After("RandomBytesAfterAY4mHeader", k420, 0, RandomBytes(20000, 2),
              "frame 0 (0-based): damaged FRAME line"),
        Header("Y4mHeaderCutShort", "YUV4MPEG2 W80 H7", "the stream ends inside the Y4M header"),
        Header("PpmHeaderCutShort", "P6\n80 72\n2", "the stream ends inside the image header"),
        Header("PamHeaderCutShort", "P7\nWIDTH 80\nHEIGHT 72\nDEP",
               "the stream ends inside the image header"),
        Header("ZeroHeight", "YUV4MPEG2 W80 H0\n", "frame of 80x0; width and height must be"),
        Header("NegativeWidth", "YUV4MPEG2 W-80 H72\n", "frame of -80x72"),
        Header("NegativePpmHeight", "P6\n80 -72\n255\n", "frame of 80x-72"),
        Header("NonNumericWidth", "YUV4MPEG2 Weighty H72\n", "damaged width tag \"Weighty\""),
        Header("NonNumericPamWidth",
               "P7\nWIDTH 8O\nHEIGHT 72\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n",
               "damaged PAM header line \"WIDTH 8O\""),
        Header("HugeWidth", "YUV4MPEG2 W40000 H72\n", "may be at most 32768"),
        Header("OverflowingHeight", "YUV4MPEG2 W80 H18446744073709551617\n",
               "may be at most 32768"),
        Header("OverflowingPpmWidth", "P6\n99999999999999999999999 72\n255\n",
               "may be at most 32768"),
        Header("FrameOverTheLimit", "YUV4MPEG2 W32768 H32768 C422\nFRAME\n", "2147483648 bytes"),
        Header("PamFrameOverTheLimit",
               "P7\nWIDTH 32768\nHEIGHT 32768\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n",
               "4294967296 bytes"),
        Header("UnlistedColorspace", "YUV4MPEG2 W80 H72 C440\n", "colorspace \"C440\" is not"),
        Header("SeventeenBitColorspace", "YUV4MPEG2 W80 H72 C420p17\n",
               "colorspace \"C420p17\" is not supported (samples of more than 16 bits)"),
        // Echoed stream text is escaped and cut short like any other.
        Header("TerminalEscapeInColorspace",
               "YUV4MPEG2 W80 H72 C4\x1b]0;title\x07" + std::string(5000, '9') + "\n",
               "colorspace \"C4\\x1b]0;title\\x07999999999999...\" is not"),
        Header("ControlCharacterAfterP", "P\x01\n80 72\n255\n",
               "unsupported image kind \"P\\x01\""),
        Header("NegativePamHeight",
               "P7\nWIDTH 80\nHEIGHT -72\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n",
               "the PAM HEIGHT is negative: \"HEIGHT -72\""),
        Header("EightBitsAsADepth", "YUV4MPEG2 W81 H72 Cmono8\n", "colorspace \"Cmono8\" is not"),
        Header("MaxvalAboveSixteenBits", "P6\n80 72\n65536\n" + std::string(80 * 72 * 6, 'x'),
               "maxval 65536 is not supported"),
        // Two whole images of maxval 1000, then one with 1001 at row 3, column 5.
        HostileCase{"SampleAboveMaxval", DeepGrey(1000, 3, 3, 5), DeepGrey(1000, 2, 0, 0).size(),
                    "frame 2 (0-based): a sample at row 3, column 5 is above maxval 1000"},
        Header("PamUnknownTupleType",
               "P7\nWIDTH 80\nHEIGHT 72\nDEPTH 3\nMAXVAL 255\nTUPLTYPE YCbCr\nENDHDR\n",
               "PAM TUPLTYPE \"YCbCr\" with DEPTH 3 is not supported"),
        After("BlankLineBeforeAFrame", k420, 1, "\n" + EncodeFrame(k420, 1),
              "frame 1 (0-based): blank space before its FRAME line"),
        After("DamagedFrameLineIn422", k422, 1, "FRAME\tIp\n" + EncodeFrame(k422, 1).substr(6),
              "frame 1 (0-based): damaged FRAME line \"FRAME\\x09Ip\""),
        After("EndsInside422Frame", k422, 2, EncodeFrame(k422, 2).substr(0, 6 + 5000),
              "frame 2 (0-based): the stream ends after 5000 of its 11520 bytes"),
        After("EndsInsidePamAlphaImage", kPamAlpha, 1, EncodeFrame(kPamAlpha, 1).substr(0, 300),
              "frame 1 (0-based): the stream ends after"),
        After("PamWithAlphaAfterPamWithout", kPam, 2, EncodeFrame(kPamAlpha, 0),
              "frame 2 (0-based) is a PAM RGB32 image of 80x72, but the first is a PAM RGB24"),
        After("PpmAfterPam", kPam, 1, EncodeFrame(kPpm, 0),
              "frame 1 (0-based) is a PPM RGB24 image of 80x72, but the first is a PAM"),
        After("SmallerPpmAfterPpm", kPpm, 1, "P6\n# smaller\n40 72\n255\n" + std::string(40 * 72 * 3, 'z'),
              "frame 1 (0-based) is a PPM RGB24 image of 40x72, but the first is a PPM RGB24 "
              "image of 80x72"),
        After("UnknownTupleTypeInTheSecondImage", kPam, 1,
              "P7\nWIDTH 80\nHEIGHT 72\nDEPTH 3\nMAXVAL 255\nTUPLTYPE BGR\nENDHDR\n",
              "frame 1 (0-based): PAM TUPLTYPE \"BGR\"")),
    [](const ::testing::TestParamInfo<HostileCase>& info) { return info.param.name; });

}  // namespace
}  // namespace test
}  // namespace harnox
