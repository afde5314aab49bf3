/*
 * Tests ScriptEnvironment::NewVideoFrame. A parameterized table lists each pixel type with its
 * expected row sizes, pitches and chroma sizes for a given alignment. The test checks those values
 * and that the planes lie inside the frame buffer without overlapping. Further tests cover the
 * alpha plane's place, the types and sizes refused with AvisynthError, reuse of released frames
 * with the FramesInUse count, and distinct frames for two threads. ThrowError formatting and
 * BitBlt's row copy close the file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <thread>
#include <vector>

#include "frame_pictures.h"
#include "host/runtime.h"

namespace harnox {
namespace host {
namespace {

using test::Video;

// Integer form of an address, so its alignment can be checked with %.
std::intptr_t Address(const BYTE* p) { return reinterpret_cast<std::intptr_t>(p); }

// Plane sizes and pitches worked out by hand from the row bytes and align.
struct Geometry {
    const char* name;
    int pixelType, width, height, align;
    int rowSize, pitch;
    // Pitch is the row size rounded up to a multiple of align, even when align is not a power of
    // two: 40 rounds to 42 for align 3.
    int chromaRowSize, chromaHeight, chromaPitch;  // 0 for packed formats
};

class NewVideoFrameGeometry : public ::testing::TestWithParam<Geometry> {};

TEST_P(NewVideoFrameGeometry, PlanesHaveTheirSizesAndAlignedPitches) {
    const Geometry g = GetParam();
    ScriptEnvironment env;
    const VideoInfo vi = Video(g.pixelType, g.width, g.height);
    PVideoFrame frame = env.NewVideoFrame(vi, g.align);
    EXPECT_EQ(frame->GetRowSize(), g.rowSize);
    EXPECT_EQ(frame->GetHeight(), g.height);
    EXPECT_EQ(frame->GetPitch(), g.pitch);
    // The main plane starts on a 64-byte boundary whatever align is asked for, including 1 and 3.
    EXPECT_EQ(Address(frame->GetReadPtr()) % 64, 0);
    // A new frame has one holder and one claim on its buffer, so writing is allowed.
    EXPECT_NE(frame->GetWritePtr(), nullptr);
    for (const int plane : {PLANAR_U, PLANAR_V}) {
        EXPECT_EQ(frame->GetRowSize(plane), g.chromaRowSize);
        EXPECT_EQ(frame->GetHeight(plane), g.chromaHeight);
        EXPECT_EQ(frame->GetPitch(plane), g.chromaPitch);
    }
    // Every plane lies inside the buffer, and planes do not overlap.
    const std::ptrdiff_t size = frame->GetFrameBuffer()->GetDataSize();
    // The last row starts at pitch * (height - 1) and needs only rowSize bytes. For RGB24 that is
    // offset + 128 * 6 + 123.
    const std::ptrdiff_t mainEnd =
        frame->GetOffset() + std::ptrdiff_t{g.pitch} * (g.height - 1) + g.rowSize;
    EXPECT_LE(mainEnd, size);
    if (g.chromaPitch) {
        const std::ptrdiff_t chromaBytes = std::ptrdiff_t{g.chromaPitch} * (g.chromaHeight - 1) + g.chromaRowSize;
        const std::ptrdiff_t u = frame->GetOffset(PLANAR_U), v = frame->GetOffset(PLANAR_V);
        // Both chroma planes start after the main plane ends.
        EXPECT_GE(std::min(u, v), mainEnd);
        // The later chroma plane starts after the earlier one's last byte, so the two do not
        // overlap.
        EXPECT_GE(std::max(u, v), std::min(u, v) + chromaBytes);
        EXPECT_LE(std::max(u, v) + chromaBytes, size);
        // YV12 keeps V before U, I420 U before V.
        EXPECT_EQ(u < v, g.pixelType == CS_I420);
    }
}

// Chroma sizes are the main sizes shifted down and rounded down. YUV420P10Odd gives 41 >> 1 = 20
// samples of two bytes, 40, padded to 48, with 9 >> 1 = 4 rows; YV411 gives 43 >> 2 = 10.
INSTANTIATE_TEST_SUITE_P(
    AllFormats, NewVideoFrameGeometry,
    ::testing::Values(Geometry{"RGB24", CS_BGR24, 41, 7, 16, 123, 128, 0, 0, 0},
                      Geometry{"RGB32", CS_BGR32, 41, 7, 16, 164, 176, 0, 0, 0},
                      Geometry{"RGB32Align64", CS_BGR32, 41, 7, 64, 164, 192, 0, 0, 0},
                      Geometry{"YUY2", CS_YUY2, 40, 5, 16, 80, 80, 0, 0, 0},
                      Geometry{"YUY2Align1", CS_YUY2, 42, 5, 1, 84, 84, 0, 0, 0},
                      Geometry{"YV12", CS_YV12, 42, 10, 16, 42, 48, 21, 5, 32},
                      Geometry{"I420", CS_I420, 42, 10, 16, 42, 48, 21, 5, 32},
                      Geometry{"YV12Align32", CS_YV12, 66, 9, 32, 66, 96, 33, 4, 64},
                      Geometry{"I420Align3", CS_I420, 40, 4, 3, 40, 42, 20, 2, 21},
                      // Large enough for the pool to take whole huge pages.
                      Geometry{"YV12Full", CS_YV12, 1920, 1080, 16, 1920, 1920, 960, 540, 960},
                      Geometry{"RGB24Full", CS_BGR24, 1918, 1080, 64, 5754, 5760, 0, 0, 0},
                      // The later interface's types: chroma rounded down, two
                      // bytes a sample above 8 bits.
                      Geometry{"YV16", CS_YV16, 42, 10, 16, 42, 48, 21, 10, 32},
                      Geometry{"YV24", CS_YV24, 41, 7, 16, 41, 48, 41, 7, 48},
                      Geometry{"YV411", CS_YV411, 43, 5, 16, 43, 48, 10, 5, 16},
                      Geometry{"YUV440", VideoInfo::CS_GENERIC_YUV440, 41, 9, 16, 41, 48, 41, 4, 48},
                      Geometry{"YUV420P10Odd", VideoInfo::CS_YUV420P10, 41, 9, 16, 82, 96, 40, 4, 48},
                      Geometry{"YUV422P9", VideoInfo::CS_YUV422P10 | VideoInfo::CS_Sample_Bits_One_Fewer,
                               42, 10, 16, 84, 96, 42, 10, 48},
                      Geometry{"YUVA444P16", VideoInfo::CS_YUVA444P16, 41, 7, 16, 82, 96, 82, 7, 96},
                      Geometry{"Y8", CS_Y8, 41, 7, 16, 41, 48, 0, 0, 0},
                      Geometry{"Y12", VideoInfo::CS_Y12, 41, 7, 16, 82, 96, 0, 0, 0},
                      Geometry{"RGBP16", VideoInfo::CS_RGBP16, 41, 7, 16, 82, 96, 82, 7, 96},
                      Geometry{"RGBAP", CS_RGBAP, 41, 7, 16, 41, 48, 41, 7, 48},
                      Geometry{"BGR48", CS_BGR48, 41, 7, 16, 246, 256, 0, 0, 0},
                      Geometry{"BGR64", CS_BGR64, 41, 7, 16, 328, 336, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The alpha plane has the main plane's size and pitch and lies after every
// other plane; types without alpha have none.
TEST(NewVideoFrameTest, AlphaPlaneFollowsTheOthersAtTheMainPlanesSize) {
    ScriptEnvironment env;
    for (const int type : std::initializer_list<int>{VideoInfo::CS_YUVA420P10, VideoInfo::CS_YUVA422, CS_RGBAP,
                           VideoInfo::CS_RGBAP16}) {
        SCOPED_TRACE(type);
        PVideoFrame frame = env.NewVideoFrame(Video(type, 41, 9), 16);
        EXPECT_EQ(frame->GetRowSize(PLANAR_A), frame->GetRowSize());
        EXPECT_EQ(frame->GetHeight(PLANAR_A), 9);
        EXPECT_EQ(frame->GetPitch(PLANAR_A), frame->GetPitch());
        const std::ptrdiff_t a = frame->GetOffset(PLANAR_A);
        // Each chroma plane is taken as a full pitch times height here.
        const std::ptrdiff_t chromaEnd =
            std::max(frame->GetOffset(PLANAR_U), frame->GetOffset(PLANAR_V)) +
            std::ptrdiff_t{frame->GetPitch(PLANAR_U)} * frame->GetHeight(PLANAR_U);
        EXPECT_GE(a, chromaEnd);
        EXPECT_LE(a + std::ptrdiff_t{frame->GetPitch()} * 9, frame->GetFrameBuffer()->GetDataSize());
        // With align 16 the alpha plane starts on a 16-byte boundary too.
        EXPECT_EQ(Address(frame->GetReadPtr(PLANAR_A)) % 16, 0);
    }
    // Types without alpha, planar and Y-only alike, report an empty alpha plane.
    for (const int type : std::initializer_list<int>{CS_YV24, VideoInfo::CS_RGBP10, CS_Y8}) {
        PVideoFrame frame = env.NewVideoFrame(Video(type, 41, 9), 16);
        EXPECT_EQ(frame->GetRowSize(PLANAR_A), 0);
        EXPECT_EQ(frame->GetHeight(PLANAR_A), 0);
    }
}

TEST(NewVideoFrameTest, RejectsWhatItCannotMake) {
    ScriptEnvironment env;
    // Refused: pixel type 0, zero width, negative height, and 2^20 by 2^20 pixels.
    EXPECT_THROW(env.NewVideoFrame(Video(0, 40, 40)), AvisynthError);
    EXPECT_THROW(env.NewVideoFrame(Video(CS_YV12, 0, 40)), AvisynthError);
    EXPECT_THROW(env.NewVideoFrame(Video(CS_BGR32, 40, -1)), AvisynthError);
    EXPECT_THROW(env.NewVideoFrame(Video(CS_BGR32, 1 << 20, 1 << 20)), AvisynthError);
    // Float samples, and the one-bit-fewer flag on 8-bit samples.
    EXPECT_THROW(env.NewVideoFrame(Video(VideoInfo::CS_GENERIC_YUV444 | VideoInfo::CS_Sample_Bits_32, 40, 40)),
                 AvisynthError);
    EXPECT_THROW(env.NewVideoFrame(Video(CS_YV24 | VideoInfo::CS_Sample_Bits_One_Fewer, 40, 40)),
                 AvisynthError);
}

TEST(NewVideoFrameTest, ReleasedFramesAreReusedAndCounted) {
    // Small frames, and frames that the pool keeps in huge pages.
    for (const int side : {48, 1024}) {
        SCOPED_TRACE(side);
        ScriptEnvironment env;
        const VideoInfo vi = Video(CS_YV12, side, side);
        const BYTE* first;
        {
            PVideoFrame a = env.NewVideoFrame(vi);
            PVideoFrame b = env.NewVideoFrame(vi);
            // Two frames held at once never share memory.
            EXPECT_NE(a->GetReadPtr(), b->GetReadPtr());
            EXPECT_EQ(env.FramesInUse(), 2u);
            first = a->GetReadPtr();
            // Releasing a holder lowers FramesInUse at once.
            b = PVideoFrame();
            EXPECT_EQ(env.FramesInUse(), 1u);
        }
        EXPECT_EQ(env.FramesInUse(), 0u);
        PVideoFrame again = env.NewVideoFrame(vi);
        PVideoFrame another = env.NewVideoFrame(vi);
        // One of the two new frames gets the released memory back; which one is left open.
        EXPECT_TRUE(again->GetReadPtr() == first || another->GetReadPtr() == first);
        ASSERT_NE(again->GetWritePtr(), nullptr);
        // The whole buffer is the frame's own (a sanitizer build checks it).
        const auto bytes = static_cast<std::size_t>(again->GetFrameBuffer()->GetDataSize());
        // Fills every byte of the buffer through the write pointer.
        std::memset(again->GetWritePtr(), 0x5A, bytes);
        EXPECT_EQ(again->GetReadPtr()[bytes - 1], 0x5A);
    }
}

TEST(NewVideoFrameTest, ThreadsGetDistinctFrames) {
    ScriptEnvironment env;
    const VideoInfo vi = Video(CS_BGR32, 64, 32);
    constexpr int kPerThread = 200;
    std::vector<std::vector<PVideoFrame>> held(2);
    auto work = [&](int t) {
        for (int k = 0; k < kPerThread; ++k) {
            PVideoFrame f = env.NewVideoFrame(vi);
            // Each thread marks its frames' first row with its own byte. Only every second frame
            // is kept, so the rest are released at once and can be reused.
            std::memset(f->GetWritePtr(), t + 1, static_cast<std::size_t>(f->GetRowSize()));
            if (k % 2 == 0) held[static_cast<std::size_t>(t)].push_back(f);
        }
    };
    std::thread a(work, 0), b(work, 1);
    a.join();
    b.join();
    std::vector<const BYTE*> addresses;
    for (int t = 0; t < 2; ++t)
        for (const PVideoFrame& f : held[static_cast<std::size_t>(t)]) {
            // A first byte still holding its thread's mark means no other thread wrote into that
            // frame.
            EXPECT_EQ(f->GetReadPtr()[0], t + 1);
            addresses.push_back(f->GetReadPtr());
        }
    std::sort(addresses.begin(), addresses.end());
    // Sorted addresses with no equal neighbours mean every held frame has memory of its own.
    EXPECT_EQ(std::adjacent_find(addresses.begin(), addresses.end()), addresses.end());
    // Two threads keep 100 frames each, 200 in all, which equals kPerThread.
    EXPECT_EQ(env.FramesInUse(), std::size_t{kPerThread});
}

TEST(ScriptEnvironmentTest, ThrowErrorRaisesTheFormattedMessage) {
    ScriptEnvironment env;
    try {
        // With no arguments after it, the text comes back as given.
        env.ThrowError("Harnox:tol value should be between 1 and 10 ");
        FAIL();
    } catch (const AvisynthError& e) {
        EXPECT_STREQ(e.msg, "Harnox:tol value should be between 1 and 10 ");
    }
    try {
        // The format is printf-style: %d and %s take the arguments, and %% becomes one percent
        // sign.
        env.ThrowError("frame %d of %s, 100%%", 7, "clip");
        FAIL();
    } catch (const AvisynthError& e) {
        EXPECT_STREQ(e.msg, "frame 7 of clip, 100%");
    }
}

TEST(ScriptEnvironmentTest, BitBltCopiesRowsAtEachPitchAndNothingElse) {
    ScriptEnvironment env;
    std::vector<BYTE> src(5 * 3), dst(7 * 3, 0xEE);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = static_cast<BYTE>(i);
    // Destination pitch 7, source pitch 5, row size 4, height 3. Four bytes of each row are
    // copied, byte 4 of each source row is skipped, and the last three bytes of each destination
    // row keep 0xEE.
    env.BitBlt(dst.data(), 7, src.data(), 5, 4, 3);
    const std::vector<BYTE> expected = {0,  1,  2,  3,  0xEE, 0xEE, 0xEE,  //
                                        5,  6,  7,  8,  0xEE, 0xEE, 0xEE,  //
                                        10, 11, 12, 13, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(dst, expected);
}

}  // namespace
}  // namespace host
}  // namespace harnox
