/*
 * Tests the Y4M reader and writer. It builds YUV4MPEG2 streams whose samples encode plane,
 * position and frame, reads them from a file or a pipe into TestFrames, checks the planes and
 * padding, and writes them back expecting the same bytes. Opened ties the stream source,
 * ByteReader and Y4mReader together in construction order, and its i420 flag picks I420 instead of
 * YV12 for 4:2:0. The cases cover header parsing and echo, header refusals, planar and odd-sized
 * 4:2:0, 4:2:2 with YUY2 unpacking, faults that name the frame after the complete ones, a file
 * truncated after frames were taken, and trailing blank lines.
 */
#include "cli/streams/y4m.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "cli/streams/header_text.h"
#include "stream_test_util.h"

namespace harnox {
namespace cli {
namespace {

using test::ReadWhole;
using test::TempFile;
using test::TestFrame;
using test::WriteWhole;

// Sample values that differ by plane, position and frame.
std::uint8_t Sample(int plane, int x, int y, int frame) {
    // Example: Sample(1, 2, 1, 0) is 80 + 6 + 11 = 97; larger sums wrap modulo 256.
    return static_cast<std::uint8_t>(plane * 80 + x * 3 + y * 11 + frame * 17);
}

// One frame's planes in file order: Y, then U (Cb), then V (Cr).
std::string Planes(int width, int height, int chromaWidth, int chromaHeight, int frame) {
    // For 8x6 with 4x3 chroma this is 48 + 12 + 12 = 72 bytes, the frame size the fault messages
    // name.
    std::string data;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) data += static_cast<char>(Sample(0, x, y, frame));
    for (int plane = 1; plane <= 2; ++plane)
        for (int y = 0; y < chromaHeight; ++y)
            for (int x = 0; x < chromaWidth; ++x)
                data += static_cast<char>(Sample(plane, x, y, frame));
    return data;
}

// True when the frame's U and V planes hold the samples of frame f.
bool ChromaHolds(TestFrame& frame, int chromaWidth, int chromaHeight, int f) {
    // Only chromaWidth by chromaHeight is compared, so a caller can check just the part of a plane
    // the clip keeps.
    for (int y = 0; y < chromaHeight; ++y) {
        for (int x = 0; x < chromaWidth; ++x) {
            if (frame.URow(y)[x] != Sample(1, x, y, f) || frame.VRow(y)[x] != Sample(2, x, y, f))
                return false;
        }
    }
    return true;
}

struct Opened {
    test::StreamSource source;
    ByteReader input;
    Y4mReader reader;
    // i420 asks for I420 rather than YV12 for 4:2:0 input; pipe reads the stream through a pipe
    // instead of a file.
    Opened(const std::string& stream, bool i420 = false, bool pipe = false)
        : source(stream, pipe),
          input(source.Fd(), 97),
          reader(input, ReaderOptions{i420, FrameLimits{}}) {}
};

struct HeaderCase {
    std::string header;
    bool i420;
    PixelFormat format;
    std::uint32_t fpsNumerator, fpsDenominator;
};

class Y4mHeaders : public ::testing::TestWithParam<HeaderCase> {};
void PrintTo(const HeaderCase& c, std::ostream* os) { *os << c.header; }

// Constructing the Y4mWriter writes the header, so flushing with no frames leaves only the header
// in the file.
TEST_P(Y4mHeaders, AreUnderstoodAndWrittenBackUnchanged) {
    const HeaderCase& c = GetParam();
    Opened opened(c.header + "\n", c.i420);
    const StreamInfo& info = opened.reader.Info();
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.width, 8);
    EXPECT_EQ(info.height, 6);
    // A stream with F0:0 or no F tag reads as 25/1, yet the header is still echoed exactly as
    // given.
    EXPECT_EQ(info.fpsNumerator, c.fpsNumerator);
    EXPECT_EQ(info.fpsDenominator, c.fpsDenominator);
    TempFile out;
    {
        ByteWriter writer(out.Fd());
        Y4mWriter y4m(writer, info);
        writer.Flush();
    }
    EXPECT_EQ(out.Contents(), c.header + "\n");
}

// C420jpeg, C420mpeg2, C420paldv and plain C420 all read as 4:2:0, and the i420 option chooses
// I420 over YV12. Suffixes such as p10 or a trailing number after mono set the bit depth. Unknown
// X tags survive the echo.
INSTANTIATE_TEST_SUITE_P(
    Colorspaces, Y4mHeaders,
    ::testing::Values(HeaderCase{"YUV4MPEG2 W8 H6 F25:1 Ip A1:1", false, PixelFormat::YV12, 25, 1},
                      HeaderCase{"YUV4MPEG2 W8 H6 F30000:1001 C420jpeg XYSCSS=420JPEG", false,
                                 PixelFormat::YV12, 30000, 1001},
                      HeaderCase{"YUV4MPEG2 W8 H6 F24:1 C420mpeg2 XCOLORRANGE=LIMITED", false,
                                 PixelFormat::YV12, 24, 1},
                      HeaderCase{"YUV4MPEG2 C420paldv W8 H6 F50:1 It A16:15", true,
                                 PixelFormat::I420, 50, 1},
                      HeaderCase{"YUV4MPEG2 W8 H6 F60:1 C420", true, PixelFormat::I420, 60, 1},
                      HeaderCase{"YUV4MPEG2 W8 H6 F0:0 C422 Ib", false, {Layout::YUV422, 8}, 25, 1},
                      HeaderCase{"YUV4MPEG2 W8 H6 C444 XYSCSS=444", false, {Layout::YUV444, 8}, 25, 1},
                      HeaderCase{"YUV4MPEG2 W8 H6 C411", true, {Layout::YUV411, 8}, 25, 1},
                      HeaderCase{"YUV4MPEG2 W8 H6 Cmono", false, {Layout::Grey, 8}, 25, 1},
                      HeaderCase{"YUV4MPEG2 W8 H6 C444alpha", false, {Layout::YUVA444, 8}, 25, 1},
                      HeaderCase{"YUV4MPEG2 W8 H6 C420p9", true, {Layout::YUV420, 9}, 25, 1},
                      HeaderCase{"YUV4MPEG2 W8 H6 C420p10 XYSCSS=420P10", false, {Layout::YUV420, 10}, 25, 1},
                      HeaderCase{"YUV4MPEG2 W8 H6 C422p12", false, {Layout::YUV422, 12}, 25, 1},
                      HeaderCase{"YUV4MPEG2 W8 H6 C444p16", false, {Layout::YUV444, 16}, 25, 1},
                      HeaderCase{"YUV4MPEG2 W8 H6 Cmono11", false, {Layout::Grey, 11}, 25, 1}));

struct RefusedCase {
    std::string stream;
    std::string message;  // a part of the fault's text
};

class Y4mRefused : public ::testing::TestWithParam<RefusedCase> {};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.message; }

TEST_P(Y4mRefused, BeforeAnyFrame) {
    const RefusedCase& c = GetParam();
    TempFile file(c.stream);
    ByteReader input(file.Fd());
    try {
        // The constructor reads the header, so a refusal comes before any frame and Frame() is -1.
        Y4mReader reader(input, ReaderOptions{});
        FAIL() << "accepted " << c.stream;
    } catch (const StreamFault& fault) {
        EXPECT_EQ(fault.Frame(), -1);
        EXPECT_NE(std::string(fault.what()).find(c.message), std::string::npos) << fault.what();
    }
}

// 32768 x 32768 luma is 1073741824 bytes, and two 16384 x 32768 chroma planes add the same again,
// for 2147483648. A control byte appears escaped as \x1b, and a long colorspace name is cut off
// with "...".
INSTANTIATE_TEST_SUITE_P(
    Headers, Y4mRefused,
    ::testing::Values(
        RefusedCase{"YUV4MPEG2 W8 H6 C440\n", "colorspace \"C440\" is not supported (harnox reads C420"},
        RefusedCase{"YUV4MPEG2 W8 H6 Cmono8\n", "colorspace \"Cmono8\" is not supported"},
        RefusedCase{"YUV4MPEG2 W8 H6 C411p10\n", "colorspace \"C411p10\" is not supported"},
        RefusedCase{"YUV4MPEG2 W8 H6 C444alpha10\n", "colorspace \"C444alpha10\" is not supported"},
        RefusedCase{"YUV4MPEG2 W8 H6 C420p17 XYSCSS=420P17\n",
                    "colorspace \"C420p17\" is not supported (samples of more than 16 bits)"},
        RefusedCase{"YUV4MPEG2 W8 H6 Cmono32\n", "\"Cmono32\" is not supported (samples of more than 16 bits)"},
        RefusedCase{"YUV4MPEG2 W8 H6 C4\x1b[2J" + std::string(40, '9') + "\n",
                    "colorspace \"C4\\x1b[2J999999999999999999...\" is not"},
        RefusedCase{"YUV4MPEG2 W8 H6 C422p\n", "colorspace \"C422p\" is not supported"},
        RefusedCase{"YUV4MPEG2 W0 H6\n", "frame of 0x6"},
        RefusedCase{"YUV4MPEG2 W8 H-6\n", "frame of 8x-6"},
        RefusedCase{"YUV4MPEG2 W99999999999999999999999 H6\n", "at most 32768"},
        RefusedCase{"YUV4MPEG2 W32768 H32768 C422\n", "2147483648 bytes"},
        RefusedCase{"YUV4MPEG2 W8x H6\n", "damaged width tag \"W8x\""},
        RefusedCase{"YUV4MPEG2 H6\n", "no W (width)"},
        RefusedCase{"YUV4MPEG2 W8\n", "no H (height)"},
        RefusedCase{"YUV4MPEG2 W32769 H6 C444p16\n", "at most 32768"},
        RefusedCase{"YUV4MPEG2 W8 H6 F30\n", "damaged frame rate tag"},
        RefusedCase{"YUV4MPEG3 W8 H6\n", "not a YUV4MPEG2 stream"},
        RefusedCase{"YUV4MPEG2 W8 H6", "ends inside the Y4M header"}));

// 4:2:0 planes land in the frame's own Y, U and V planes (V first in memory
// for YV12, U first for I420), rows at the frame's pitch, padding untouched;
// written out again, FRAME tags and all, they give the same bytes.
TEST(Y4m, PlanarFramesGoStraightIntoThePlanesAndBack) {
    // Both 4:2:0 layouts are run: YV12 holds V first in memory, I420 holds U first.
    for (bool i420 : {false, true}) {
        const std::string header = "YUV4MPEG2 W8 H6 F25:1 Ip A0:0 XCOLORRANGE=FULL\n";
        const std::string stream = header + "FRAME\n" + Planes(8, 6, 4, 3, 0) +
                                   "FRAME Ixyz XFOO=1\n" + Planes(8, 6, 4, 3, 1);
        Opened opened(stream, i420);
        const PixelFormat format = i420 ? PixelFormat::I420 : PixelFormat::YV12;
        TempFile out;
        ByteWriter writer(out.Fd());
        Y4mWriter y4m(writer, opened.reader.Info());
        const char* const tagsOf[] = {"", " Ixyz XFOO=1"};
        for (int f = 0; f < 2; ++f) {
            TestFrame frame(format, 8, 6);
            FrameProperties properties;
            // A leftover value shows that the reader overwrites y4mTags even for a FRAME line
            // without tags.
            properties.y4mTags = "left over";
            FrameIn in = frame.In();
            in.properties = &properties;
            ASSERT_TRUE(ReadWhole(opened.reader, in));
            // The tags keep their leading space, so the writer can append them to "FRAME"
            // unchanged.
            EXPECT_EQ(properties.y4mTags, tagsOf[f]);
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 8; ++x) ASSERT_EQ(frame.Row(y)[x], Sample(0, x, y, f));
            EXPECT_TRUE(ChromaHolds(frame, 4, 3, f));
            EXPECT_TRUE(frame.PaddingIntact());
            FrameOut written = frame.Out();
            // Handing the read properties to the writer is what brings each FRAME line's tags
            // back.
            written.properties = &properties;
            WriteWhole(y4m, written);
        }
        TestFrame spare(format, 8, 6);
        EXPECT_FALSE(ReadWhole(opened.reader, spare.In()));
        writer.Flush();
        EXPECT_EQ(out.Contents(), stream);
    }
}

// An odd 4:2:0 size: the stream's chroma planes round the halves up, the
// clip's planes round them down and take the top-left part; the rest comes
// back on writing, so the stream goes through unchanged.
TEST(Y4m, OddSizedChromaKeepsItsExtraColumnAndRow) {
    const struct {
        int width, height;
    } sizes[] = {{9, 6}, {8, 7}, {9, 7}, {1, 5}};
    for (const auto& size : sizes) {
        for (bool pipe : {false, true}) {
            const int w = size.width, h = size.height;
            SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h) + (pipe ? " pipe" : " file"));
            const std::string header =
                "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + "\n";
            // The stream's chroma rounds up: for 9x7 it is 5x4, while the clip keeps 4x3.
            const std::string stream = header + "FRAME\n" +
                                       Planes(w, h, (w + 1) / 2, (h + 1) / 2, 0) + "FRAME\n" +
                                       Planes(w, h, (w + 1) / 2, (h + 1) / 2, 1);
            Opened opened(stream, false, pipe);
            TempFile out;
            ByteWriter writer(out.Fd());
            Y4mWriter y4m(writer, opened.reader.Info());
            // One properties object passes from each frame's read to its write.
            FrameProperties properties;
            for (int f = 0; f < 2; ++f) {
                TestFrame frame(PixelFormat::YV12, w, h);
                FrameIn in = frame.In();
                in.properties = &properties;
                ASSERT_TRUE(ReadWhole(opened.reader, in));
                // Sample depends only on position, so the clip's rounded-down chroma must equal
                // the stream's top-left part.
                EXPECT_TRUE(ChromaHolds(frame, w / 2, h / 2, f));
                EXPECT_TRUE(frame.PaddingIntact());
                FrameOut written = frame.Out();
                written.properties = &properties;
                WriteWhole(y4m, written);
            }
            writer.Flush();
            EXPECT_EQ(out.Contents(), stream);
        }
    }
}

// 4:2:2 goes into the clip as planes and comes back out as it was; a YUY2
// frame (from a video file) is unpacked into the same planes. U rows are
// "uv" and "wx", V rows "UV" and "WX".
TEST(Y4m, Reads422AsPlanesAndUnpacksYuy2) {
    const std::string header = "YUV4MPEG2 W4 H2 F25:1 C422\n";
    const std::string planes =
        "ABCDEFGH"
        "uvwx"
        "UVWX";  // Y 4x2, U 2x2, V 2x2
    for (bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "pipe" : "file");
        Opened opened(header + "FRAME\n" + planes, false, pipe);
        TestFrame frame(opened.reader.Info().format, 4, 2);
        ASSERT_TRUE(ReadWhole(opened.reader, frame.In()));
        // Row 1 of the 4x2 luma is the second group of four bytes.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(frame.Row(1)), 4), "EFGH");
        EXPECT_EQ(std::string(reinterpret_cast<char*>(frame.URow(1)), 2), "wx");
        EXPECT_EQ(std::string(reinterpret_cast<char*>(frame.VRow(0)), 2), "UV");
        EXPECT_TRUE(frame.PaddingIntact());
        TempFile out;
        ByteWriter writer(out.Fd());
        Y4mWriter y4m(writer, opened.reader.Info());
        WriteWhole(y4m, frame.Out());
        writer.Flush();
        EXPECT_EQ(out.Contents(), header + "FRAME\n" + planes);
    }
    // YUY2 packs each pixel pair as Y, U, Y, V, so row 0 yields luma ABCD, U "uv" and V "UV",
    // matching the planar stream.
    TestFrame packed(PixelFormat::YUY2, 4, 2);
    std::memcpy(packed.Row(0), "AuBUCvDV", 8);
    std::memcpy(packed.Row(1), "EwFWGxHX", 8);
    StreamInfo info;
    info.format = PixelFormat::YUY2;
    info.width = 4;
    info.height = 2;
    // The header is stored without its newline; the writer adds the newline when it writes the
    // header.
    info.y4mHeader = header.substr(0, header.size() - 1);
    TempFile out;
    ByteWriter writer(out.Fd());
    Y4mWriter y4m(writer, info);
    WriteWhole(y4m, packed.Out());
    writer.Flush();
    // The packed frame unpacks into the same planar bytes the C422 stream held.
    EXPECT_EQ(out.Contents(), header + "FRAME\n" + planes);
}

struct FaultCase {
    std::string tail;  // what follows two complete frames
    std::string message;
};

class Y4mFaults : public ::testing::TestWithParam<FaultCase> {};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.message; }

// The complete frames before a fault are read; the fault names frame 2,
// from a file (samples read by position) and from a pipe alike.
TEST_P(Y4mFaults, NameTheFrameAfterTheCompleteOnes) {
    const FaultCase& c = GetParam();
    // Each frame is the 6-byte FRAME line plus 72 bytes of planes.
    const std::string good = "FRAME\n" + Planes(8, 6, 4, 3, 0);
    for (bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "pipe" : "file");
        Opened opened("YUV4MPEG2 W8 H6 F25:1\n" + good + good + c.tail, false, pipe);
        TestFrame frame(PixelFormat::YV12, 8, 6);
        ASSERT_TRUE(ReadWhole(opened.reader, frame.In()));
        ASSERT_TRUE(ReadWhole(opened.reader, frame.In()));
        try {
            ReadWhole(opened.reader, frame.In());
            FAIL() << "no fault";
        } catch (const StreamFault& fault) {
            EXPECT_EQ(fault.Frame(), 2);
            EXPECT_EQ(std::string(fault.what()), "frame 2 (0-based): " + c.message);
        }
    }
}

// Blank lines before a FRAME line in the middle of the stream are refused, although the last test
// shows trailing ones end the stream.
INSTANTIATE_TEST_SUITE_P(
    Streams, Y4mFaults,
    ::testing::Values(
        FaultCase{"FRAME\n" + std::string(50, 'y'), "the stream ends after 50 of its 72 bytes"},
        FaultCase{"FRAME\n" + Planes(8, 6, 4, 3, 0).substr(0, 71),
                  "the stream ends after 71 of its 72 bytes"},
        FaultCase{"FRAME\n", "the stream ends after 0 of its 72 bytes"},
        FaultCase{"FRA", "the stream ends inside the FRAME line"},
        FaultCase{"FRAMEX\n" + Planes(8, 6, 4, 3, 0), "damaged FRAME line \"FRAMEX\""},
        FaultCase{"frame\n", "damaged FRAME line \"frame\""},
        FaultCase{"\x01\x02", "damaged FRAME line \"\\x01\\x02\""},
        FaultCase{"\n\nFRAME\n" + Planes(8, 6, 4, 3, 0), "blank space before its FRAME line"}));

// A file cut short inside frame 1 after frames 0 and 1 were taken: frame 0
// completes, frame 1 faults when it is completed, and so does the next
// take, for a frame 1 that is skipped and never completed.
TEST(Y4m, AFileCutShortAfterTheFrameWasTakenFaultsOnReadingIt) {
    const std::string header = "YUV4MPEG2 W8 H6 F25:1\n";
    const std::string good = "FRAME\n" + Planes(8, 6, 4, 3, 0);
    // Three frames are written, but the file is truncated below before frames 1 and 2 are
    // completed.
    TempFile file(header + good + good + good);
    // A buffer smaller than a frame: frame 2's header is not read yet.
    ByteReader input(file.Fd(), 8);
    Y4mReader reader(input, ReaderOptions{});
    TestFrame first(PixelFormat::YV12, 8, 6), second(PixelFormat::YV12, 8, 6);
    ReadSlot slots[2];
    slots[0].frame = first.In();
    slots[1].frame = second.In();
    // Take claims a frame's slot before its samples are read; Complete fills the frame, so data
    // can vanish between the two calls.
    ASSERT_TRUE(reader.Take(slots[0]));
    ASSERT_TRUE(reader.Take(slots[1]));
    // The file is kept up to frame 1's FRAME line plus 10 sample bytes, so frame 1 ends after 10
    // of its 72 bytes.
    ASSERT_EQ(::ftruncate(file.Fd(), static_cast<off_t>(header.size() + good.size() + 6 + 10)), 0);
    reader.Complete(slots[0]);
    EXPECT_TRUE(ChromaHolds(first, 4, 3, 0));
    const std::string message = "frame 1 (0-based): the stream ends after 10 of its 72 bytes";
    // Completing slot 1 and taking another frame both fault, and both name frame 1.
    for (bool complete : {true, false}) {
        try {
            if (complete) {
                reader.Complete(slots[1]);
            } else {
                // Slot 0 is free again because its frame was completed.
                reader.Take(slots[0]);
            }
            FAIL() << "no fault";
        } catch (const StreamFault& fault) {
            EXPECT_EQ(fault.Frame(), 1);
            EXPECT_EQ(fault.what(), message);
        }
    }
}

// Blank lines after the last frame end the stream as its end does.
TEST(Y4m, TrailingBlankLinesEndTheStream) {
    // Whitespace of any kind, including CR and tabs, after the last frame ends the stream instead
    // of raising a fault.
    for (const char* tail : {"\n", "\n\n\n", "\r\n", " \n\t\n"}) {
        const std::string good = "FRAME\n" + Planes(8, 6, 4, 3, 0);
        Opened opened("YUV4MPEG2 W8 H6 F25:1\n" + good + good + tail);
        TestFrame frame(PixelFormat::YV12, 8, 6);
        EXPECT_TRUE(ReadWhole(opened.reader, frame.In()));
        EXPECT_TRUE(ReadWhole(opened.reader, frame.In()));
        // Quote shows the tail in escaped form when the expectation fails.
        EXPECT_FALSE(ReadWhole(opened.reader, frame.In())) << Quote(tail);
    }
}

}  // namespace
}  // namespace cli
}  // namespace harnox
