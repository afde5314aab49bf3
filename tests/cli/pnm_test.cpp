/*
 * Tests the PNM reader and writer by building binary PGM (P5), PPM (P6) and PAM (P7) streams in
 * memory, opening them from a file or a pipe, reading each image into a TestFrame and writing the
 * frames back for a byte-for-byte comparison. Pixel gives every channel, position and image number
 * its own value, so a sample that lands in the wrong place shows up. Opened bundles the stream
 * source, the ByteReader over it and the PnmReader, in the order each needs the one before. The
 * parameterized suites cover deep samples, image kinds, header refusals and faults that come after
 * complete frames.
 */
#include "cli/streams/pnm.h"

#include <gtest/gtest.h>

#include "stream_test_util.h"

namespace harnox {
namespace cli {
namespace {

using test::ReadWhole;
using test::TempFile;
using test::TestFrame;
using test::WriteWhole;

// Pixel (x, y) of image n, in file order R, G, B (, A); y counts from the top.
std::string Pixel(int x, int y, int n, int channels) {
    std::string pixel;
    // Channel steps by 60, x by 5, y by 13 and image by 29, wrapping in the char; for example
    // channel 2 of pixel (1, 2) of image 0 is 120 + 5 + 26 = 151.
    for (int c = 0; c < channels; ++c) pixel += static_cast<char>(c * 60 + x * 5 + y * 13 + n * 29);
    return pixel;
}

// Rows go top to bottom, pixels left to right and channels interleaved, which is the raster order
// of a binary PNM image.
std::string Pixels(int width, int height, int n, int channels) {
    std::string data;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) data += Pixel(x, y, n, channels);
    return data;
}

// A single whitespace separates each header field, so this text is also what the tests expect the
// writer to produce for a PPM.
std::string Ppm(int width, int height, int n) {
    return "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" +
           Pixels(width, height, n, 3);
}

// The fields come in the order the writer's output is compared against, so changing that order
// changes what those tests expect.
std::string Pam(int width, int height, int n, bool alpha) {
    return "P7\nWIDTH " + std::to_string(width) + "\nHEIGHT " + std::to_string(height) +
           "\nDEPTH " + (alpha ? "4" : "3") + "\nMAXVAL 255\nTUPLTYPE " +
           (alpha ? "RGB_ALPHA" : "RGB") + "\nENDHDR\n" + Pixels(width, height, n, alpha ? 4 : 3);
}

// Members are built in declaration order: source must exist before input takes its descriptor, and
// input before the reader reads the header through it.
struct Opened {
    test::StreamSource source;
    ByteReader input;
    PnmReader reader;
    // pipe chooses a pipe rather than a file as the source, so both the seekable and the streaming
    // paths are tested.
    explicit Opened(const std::string& stream, bool pipe = false)
        : source(stream, pipe), input(source.Fd(), 61), reader(input, ReaderOptions{}) {}
};

// Memory row h-1-y holds picture row y, each pixel as B, G, R (, A).
void ExpectFrameHoldsImage(TestFrame& frame, int width, int height, int n, int channels) {
    // Frame memory is bottom-up, so with height 3, picture row 0 sits at memory row 2.
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = frame.Row(height - 1 - y);
        for (int x = 0; x < width; ++x) {
            std::string rgb = Pixel(x, y, n, channels);
            std::string stored(reinterpret_cast<const char*>(row + x * channels), channels);
            std::string expected = rgb;
            // Turns R, G, B into B, G, R; a fourth channel (alpha) stays at index 3.
            std::swap(expected[0], expected[2]);
            ASSERT_EQ(stored, expected) << "pixel " << x << "," << y;
        }
    }
    // The reader must not write past each row's pixels into the frame's padding.
    EXPECT_TRUE(frame.PaddingIntact());
}

struct DeepCase {
    std::string header;  // of a 3x2 image whose samples are 0, 1, 2, ... in stream order
    int channels;
    // The frame format the header must produce; its bit depth is the fewest bits that hold maxval.
    PixelFormat format;
    // Where stream channel k lands: the frame's plane.
    std::vector<int> planes;
};

class DeepImages : public ::testing::TestWithParam<DeepCase> {};
// gtest uses this to name each parameter in its output.
void PrintTo(const DeepCase& c, std::ostream* os) { *os << FormatName(c.format); }

// Two-byte samples keep their values, little-endian in the planes, at the
// depth maxval needs; the image goes back out as it came, maxval and all.
TEST_P(DeepImages, KeepTheirSamplesInPlanesAndComeBack) {
    const DeepCase& c = GetParam();
    std::string samples;
    // Each stream sample is two bytes, high byte first: the high byte is 1 and the low byte is i,
    // so sample 5 is 0x0105 = 261. That stays below every case's maxval.
    for (int i = 0; i < 3 * 2 * c.channels; ++i) samples += {'\x01', static_cast<char>(i)};
    for (bool pipe : {false, true}) {
        Opened opened(c.header + samples, pipe);
        EXPECT_EQ(opened.reader.Info().format, c.format);
        TestFrame frame(c.format, 3, 2);
        ASSERT_TRUE(ReadWhole(opened.reader, frame.In()));
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                for (int k = 0; k < c.channels; ++k) {
                    // Planes hold two bytes per sample, so pixel x starts at byte 2 * x of the
                    // channel's plane.
                    const std::uint8_t* at = frame.Row(y, c.planes[static_cast<std::size_t>(k)]) + 2 * x;
                    // Stream sample index (y * 3 + x) * channels + k; for x = 1, y = 1, three
                    // channels and k = 2, that is 14.
                    EXPECT_EQ(at[0], (y * 3 + x) * c.channels + k) << x << "," << y << " channel " << k;
                    // The high byte of 1 lands second, because the planes store samples
                    // little-endian.
                    EXPECT_EQ(at[1], 1);
                }
            }
        }
        EXPECT_TRUE(frame.PaddingIntact());
        TempFile out;
        ByteWriter writer(out.Fd());
        // The writer takes the reader's Info, which is what lets the output repeat the input's
        // header, maxval included.
        PnmWriter pnm(writer, opened.reader.Info());
        WriteWhole(pnm, frame.Out());
        writer.Flush();
        EXPECT_EQ(out.Contents(), c.header + samples);
    }
}

// Maxval 1000 needs 10 bits, 65535 needs 16, 4095 needs 12 and 511 needs 9. planes maps stream
// channels to frame planes, so in the P6 case R goes to plane 2, G to 0 and B to 1.
INSTANTIATE_TEST_SUITE_P(
    Depths, DeepImages,
    ::testing::Values(
        DeepCase{"P5\n3 2\n1000\n", 1, {Layout::Grey, 10}, {0}},
        DeepCase{"P6\n3 2\n65535\n", 3, {Layout::RGBP, 16}, {2, 0, 1}},
        DeepCase{"P7\nWIDTH 3\nHEIGHT 2\nDEPTH 2\nMAXVAL 4095\nTUPLTYPE GRAYSCALE_ALPHA\nENDHDR\n",
                 2, {Layout::GreyAlpha, 12}, {0, 3}},
        DeepCase{"P7\nWIDTH 3\nHEIGHT 2\nDEPTH 4\nMAXVAL 511\nTUPLTYPE RGB_ALPHA\nENDHDR\n", 4,
                 {Layout::RGBAP, 9}, {2, 0, 1, 3}}));

// A sample above maxval is a fault of its frame that says where it is,
// whether the maxval leaves room in the sample's bytes or not.
TEST(Pnm, ASampleAboveMaxvalSaysWhere) {
    struct Case {
        std::string image;
        std::string message;
    };
    const std::string deep = std::string("\x01\xff", 2);  // 511, then 512 at row 1, column 2
    // First case: five samples of 511, then 0x0200 = 512 as sample 5, which is row 1, column 2 of
    // a 3-wide image. Second: maxval 15 uses one byte, and the byte 0x10 = 16 at offset 13 belongs
    // to pixel 4, which is row 1, column 1. Third: ten zero bytes make five samples, then 0x03e9 =
    // 1001 is sample 5.
    const Case cases[] = {
        {"P5\n3 2\n511\n" + deep + deep + deep + deep + deep + std::string("\x02\x00", 2),
         "frame 0 (0-based): a sample at row 1, column 2 is above maxval 511"},
        {"P6\n3 2\n15\n" + std::string(3 * 3, '\x0f') + std::string(4, '\x0f') + "\x10" +
             std::string(4, '\x0f'),
         "frame 0 (0-based): a sample at row 1, column 1 is above maxval 15"},
        {"P5\n3 2\n1000\n" + std::string(10, '\x00') + std::string("\x03\xe9", 2),
         "a sample at row 1, column 2 is above maxval 1000"},
    };
    for (const Case& c : cases) {
        for (bool pipe : {false, true}) {
            Opened opened(c.image, pipe);
            TestFrame frame(opened.reader.Info().format, 3, 2);
            try {
                ReadWhole(opened.reader, frame.In());
                ADD_FAILURE() << "accepted " << c.message;
            } catch (const StreamFault& fault) {
                // The fault comes while reading the first image, so the frame it names is 0, not
                // -1 as for a header refusal.
                EXPECT_EQ(fault.Frame(), 0);
                EXPECT_NE(std::string(fault.what()).find(c.message), std::string::npos)
                    << fault.what();
            }
        }
    }
}

struct ImageCase {
    // first and second are joined into one stream, so the second header must follow the first
    // raster directly.
    std::string first, second;  // two images of one clip
    Container container;
    PixelFormat format;
    int channels;
};

class PnmImages : public ::testing::TestWithParam<ImageCase> {};
void PrintTo(const ImageCase& c, std::ostream* os) {
    *os << FormatName(c.format) << " " << c.channels;
}

// Images become bottom-up blue-first frames and come back in file order.
TEST_P(PnmImages, BecomeBottomUpBgrFramesAndComeBack) {
    const ImageCase& c = GetParam();
    Opened opened(c.first + c.second);
    const StreamInfo& info = opened.reader.Info();
    EXPECT_EQ(info.container, c.container);
    EXPECT_EQ(info.format, c.format);
    EXPECT_EQ(info.width, 5);
    EXPECT_EQ(info.height, 3);
    TempFile out;
    ByteWriter writer(out.Fd());
    PnmWriter pnm(writer, info);
    // n runs 0 and 1, matching the image numbers the cases used to build first and second.
    for (int n = 0; n < 2; ++n) {
        TestFrame frame(c.format, 5, 3);
        ASSERT_TRUE(ReadWhole(opened.reader, frame.In()));
        ExpectFrameHoldsImage(frame, 5, 3, n, c.channels);
        WriteWhole(pnm, frame.Out());
    }
    TestFrame spare(c.format, 5, 3);
    // A third read at the end of the stream returns false rather than throwing.
    EXPECT_FALSE(ReadWhole(opened.reader, spare.In()));
    writer.Flush();
    // The writer writes canonical headers whatever comments, whitespace or PAM field order the
    // input had. Four channels means a PAM with alpha.
    const std::string canonical = c.container == Container::PPM ? Ppm(5, 3, 0) + Ppm(5, 3, 1)
                                                                : Pam(5, 3, 0, c.channels == 4) +
                                                                      Pam(5, 3, 1, c.channels == 4);
    EXPECT_EQ(out.Contents(), canonical);
}

// The second case uses comments, CR and tab separators, a header split over lines and a CR as the
// single byte before the raster. The fourth case lists its PAM fields in reverse order after a
// comment.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PnmImages,
    ::testing::Values(
        ImageCase{Ppm(5, 3, 0), Ppm(5, 3, 1), Container::PPM, PixelFormat::RGB24, 3},
        ImageCase{"P6 # made by hand\r5\t# width\n  3\n# maxval next\r\n255\n" + Pixels(5, 3, 0, 3),
                  "\nP6 5 3 255\r" + Pixels(5, 3, 1, 3), Container::PPM, PixelFormat::RGB24, 3},
        ImageCase{Pam(5, 3, 0, false), Pam(5, 3, 1, false), Container::PAM, PixelFormat::RGB24, 3},
        ImageCase{"P7\n# comment\nTUPLTYPE RGB_ALPHA\nMAXVAL 255\nDEPTH 4\nHEIGHT 3\nWIDTH 5\n"
                  "ENDHDR\n" +
                      Pixels(5, 3, 0, 4),
                  Pam(5, 3, 1, true), Container::PAM, PixelFormat::RGB32, 4}));

struct RefusedCase {
    std::string stream;
    std::string message;
};

class PnmRefused : public ::testing::TestWithParam<RefusedCase> {};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.message; }

// The reader's constructor reads the header, so these faults come before any frame and Frame() is
// -1.
TEST_P(PnmRefused, BeforeAnyFrame) {
    const RefusedCase& c = GetParam();
    TempFile file(c.stream);
    ByteReader input(file.Fd());
    try {
        PnmReader reader(input, ReaderOptions{});
        FAIL() << "accepted " << c.stream;
    } catch (const StreamFault& fault) {
        EXPECT_EQ(fault.Frame(), -1);
        EXPECT_NE(std::string(fault.what()).find(c.message), std::string::npos) << fault.what();
    }
}

// 30000 x 30000 x 3 bytes is 2700000000 bytes, the size the oversized-frame case expects its
// message to name.
INSTANTIATE_TEST_SUITE_P(
    Headers, PnmRefused,
    ::testing::Values(
        RefusedCase{"P6\n4 2\n65536\n", "maxval 65536 is not supported (harnox reads maxval 1 to 65535)"},
        RefusedCase{"P5\n4 2\n0\n", "maxval 0 is not supported"},
        RefusedCase{"P3\n4 2\n255\n", "unsupported image kind \"P3\""},
        RefusedCase{"P4\n4 2\n", "unsupported image kind \"P4\" (harnox reads binary P5, P6 and P7)"},
        RefusedCase{"P\x1b\n4 2\n255\n", "unsupported image kind \"P\\x1b\""},
        RefusedCase{"P6\n0 2\n255\n", "frame of 0x2"},
        RefusedCase{"P6\n-4 2\n255\n", "frame of -4x2"},
        RefusedCase{"P6\n4 2x\n255\n", "damaged height \"2x\""},
        RefusedCase{"P6\n30000 30000\n255\n", "2700000000 bytes"},
        RefusedCase{"P6\n4 2\n25", "ends inside the image header"},
        RefusedCase{"P7\nWIDTH 4\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nTUPLTYPE GRAYSCALE\nENDHDR\n",
                    "TUPLTYPE \"GRAYSCALE\" with DEPTH 3 is not supported"},
        RefusedCase{"P7\nWIDTH 4\nHEIGHT 2\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n",
                    "TUPLTYPE \"RGB\" with DEPTH 4 is not supported"},
        RefusedCase{"P7\nWIDTH 4\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n",
                    "lacks WIDTH, HEIGHT, DEPTH or MAXVAL"},
        RefusedCase{"P7\nWIDTH -4\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n",
                    "the PAM WIDTH is negative: \"WIDTH -4\""},
        RefusedCase{"P7\nWIDTH 4\nHEIGHT 2\nDEPTH -3\nMAXVAL 255\nTUPLTYPE RGB\nENDHDR\n",
                    "the PAM DEPTH is negative: \"DEPTH -3\""},
        RefusedCase{"P7\nWIDTH 4\nHEIGHT 2\nDEPTH 3\nMAXVAL 255\nCOLOR RGB\nENDHDR\n",
                    "unknown PAM header line \"COLOR RGB\""},
        RefusedCase{"GIF89a", "no P6 or P7 magic number"}));

struct FaultCase {
    std::string tail;  // what follows two complete 5x3 PPM images
    std::string message;
};

class PnmFaults : public ::testing::TestWithParam<FaultCase> {};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.message; }

// From a file (samples read by position) and from a pipe alike.
TEST_P(PnmFaults, NameTheFrameAfterTheCompleteOnes) {
    const FaultCase& c = GetParam();
    for (bool pipe : {false, true}) {
        SCOPED_TRACE(pipe ? "pipe" : "file");
        // The first two images are complete, so any fault in the tail must name frame 2.
        Opened opened(Ppm(5, 3, 0) + Ppm(5, 3, 1) + c.tail, pipe);
        TestFrame frame(PixelFormat::RGB24, 5, 3);
        ASSERT_TRUE(ReadWhole(opened.reader, frame.In()));
        ASSERT_TRUE(ReadWhole(opened.reader, frame.In()));
        // The same frame is reused, so after the second read it must hold image 1.
        ExpectFrameHoldsImage(frame, 5, 3, 1, 3);
        try {
            ReadWhole(opened.reader, frame.In());
            FAIL() << "no fault";
        } catch (const StreamFault& fault) {
            EXPECT_EQ(fault.Frame(), 2);
            // The message follows "frame 2 (0-based)" directly, so each case's text starts with
            // its own ": " or " is".
            EXPECT_EQ(std::string(fault.what()), "frame 2 (0-based)" + c.message);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, PnmFaults,
    ::testing::Values(
        FaultCase{Ppm(5, 3, 2).substr(0, 30), ": the stream ends after 19 of its 45 bytes"},
        FaultCase{"P6\n5 3\n", ": the stream ends inside the image header"},
        FaultCase{Ppm(6, 3, 2),
                  " is a PPM RGB24 image of 6x3, but the first is a PPM RGB24 image of 5x3"},
        FaultCase{Pam(5, 3, 2, false),
                  " is a PAM RGB24 image of 5x3, but the first is a PPM RGB24 image of 5x3"},
        FaultCase{"junk", ": not a PPM or PAM image (no P6 or P7 magic number)"}));

}  // namespace
}  // namespace cli
}  // namespace harnox
