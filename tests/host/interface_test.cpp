/*
 * Tests reference counting and layout of the host's clip, frame and value types. CountedClip
 * reports its destruction through an int it increments. OwnFrame gives frames a buffer over memory
 * the test owns, so counts and addresses are known. The tests read counts through Refcounts::Of
 * while PClip, PVideoFrame and AVSValue copies come and go. They also pin plane offsets and when a
 * frame grants its write pointer, check the pixel-type constants and the VideoInfo helpers that
 * derive depth, components and subsampling from them, and check AVSValue type queries, defaults
 * and indexing.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "host/runtime.h"

namespace harnox {
namespace host {
namespace {

// A clip that does nothing; only its destructor matters, for observing when the last reference
// goes.
class CountedClip : public IClip {
public:
    explicit CountedClip(int* destroyed) : destroyed_(destroyed) {}
    ~CountedClip() override { ++*destroyed_; }
    PVideoFrame GetFrame(int, IScriptEnvironment*) override { return PVideoFrame(); }
    bool GetParity(int) override { return false; }
    void GetAudio(void*, std::int64_t, std::int64_t, IScriptEnvironment*) override {}
    void SetCacheHints(int, int) override {}
    const VideoInfo& GetVideoInfo() override { return vi_; }

private:
    int* destroyed_;
    VideoInfo vi_;
};

TEST(PClipTest, CopiesCountAndTheLastReleaseDestroys) {
    int destroyed = 0;
    auto* clip = new CountedClip(&destroyed);
    {
        PClip a = clip;
        // A new clip starts with no references, so the first PClip takes the count to one.
        EXPECT_EQ(Refcounts::Of(*clip), 1);
        {
            PClip b = a;
            PClip c;
            c = b;
            // Copy construction and copy assignment each add one reference.
            EXPECT_EQ(Refcounts::Of(*clip), 3);
        }
        EXPECT_EQ(Refcounts::Of(*clip), 1);
        EXPECT_EQ(destroyed, 0);
    }
    // The last PClip leaving scope destroys the clip exactly once.
    EXPECT_EQ(destroyed, 1);
}

// A frame over memory of the test's own, with a chroma pitch when given.
struct OwnFrame {
    // memory is declared before buffer so that it exists when buffer takes its data pointer;
    // reordering the members would hand the buffer a dangling address.
    std::vector<BYTE> memory = std::vector<BYTE>(4096);
    VideoFrameBuffer buffer{memory.data(), 4096};
};

TEST(PVideoFrameTest, OnlyTheLastReleaseGivesBackTheBuffer) {
    OwnFrame own;
    // Arguments are buffer, offset 0, pitch 64, row size 48 and height 16, as the size getters in
    // the later tests confirm.
    VideoFrame frame(&own.buffer, 0, 64, 48, 16);
    EXPECT_EQ(own.buffer.GetRefcount(), 1);  // the frame claims its buffer
    {
        PVideoFrame a = &frame;
        PVideoFrame b = a;
        EXPECT_EQ(Refcounts::Of(frame), 2);
        // Assigning an empty holder drops one reference, like a holder leaving scope.
        b = PVideoFrame();
        EXPECT_EQ(Refcounts::Of(frame), 1);
        // The buffer counts frames, not holders: it stays at one while any holder of this frame
        // remains.
        EXPECT_EQ(own.buffer.GetRefcount(), 1);
    }
    // The last release gives back the frame's claim, taking the buffer from one to zero. The frame
    // object itself lives on the stack and outlives it.
    EXPECT_EQ(Refcounts::Of(frame), 0);
    EXPECT_EQ(own.buffer.GetRefcount(), 0);
}

TEST(PVideoFrameTest, ConcurrentLastReleasesGiveTheBufferBackOnce) {
    OwnFrame own;
    // Many rounds, so that releases overlapping in time are likely to be exercised.
    for (int round = 0; round < 500; ++round) {
        VideoFrame frame(&own.buffer, 0, 64, 48, 16);
        auto a = std::make_unique<PVideoFrame>(&frame);
        auto b = std::make_unique<PVideoFrame>(*a);
        // Both holders meet before releasing, so the releases overlap.
        std::atomic<int> ready{0};
        auto release = [&ready](std::unique_ptr<PVideoFrame>& p) {
            ready.fetch_add(1);
            // Busy-wait until both threads have arrived, so neither release runs well ahead of the
            // other.
            while (ready.load() < 2) {
            }
            p.reset();
        };
        std::thread t([&] { release(a); });
        release(b);
        t.join();
        // Only one of the two last releases may give the buffer back, so the count must end at
        // exactly zero.
        ASSERT_EQ(own.buffer.GetRefcount(), 0) << "round " << round;
    }
}

TEST(VideoFrameTest, MainPlaneIsWritableOnlyWhileFrameAndBufferAreHeldOnce) {
    OwnFrame own;
    // Offset 16, pitch 64, row size 48, height 16, U at 1040, V at 1552 and chroma pitch 32.
    VideoFrame frame(&own.buffer, 16, 64, 48, 16, 1040, 1552, 32);
    PVideoFrame held = &frame;
    // Read first so the test can see that granting the write pointer advances the sequence number.
    const int sequence = own.buffer.GetSequenceNumber();
    // One holder and one frame on the buffer: the pointer is the buffer start plus offset 16, and
    // the sequence number goes up by one.
    EXPECT_EQ(held->GetWritePtr(), own.memory.data() + 16);
    EXPECT_EQ(own.buffer.GetSequenceNumber(), sequence + 1);

    {
        PVideoFrame second = held;
        // A second holder denies the write pointer, and a denied request leaves the sequence
        // number alone.
        EXPECT_EQ(held->GetWritePtr(), nullptr);
        EXPECT_EQ(own.buffer.GetSequenceNumber(), sequence + 1);
        // Chroma addresses come without the test.
        EXPECT_EQ(held->GetWritePtr(PLANAR_U), own.memory.data() + 1040);
        EXPECT_EQ(held->GetWritePtr(PLANAR_V), own.memory.data() + 1552);
    }
    {
        // Another frame on the same buffer takes its count to two. That also denies the write
        // pointer, although held has just one holder.
        VideoFrame sharing(&own.buffer, 0, 64, 48, 16);
        PVideoFrame other = &sharing;
        EXPECT_EQ(own.buffer.GetRefcount(), 2);
        EXPECT_EQ(held->GetWritePtr(), nullptr);
    }
    // With the second frame gone, the write pointer is granted again.
    EXPECT_NE(held->GetWritePtr(), nullptr);
}

TEST(VideoFrameTest, ChromaPlanesHaveHalfTheSizeOrNoneWithoutAChromaPitch) {
    OwnFrame own;
    // Chroma row size and height are half the main ones (42 to 21, 20 to 10), while the chroma
    // pitch is the 32 given here.
    VideoFrame planar(&own.buffer, 0, 64, 42, 20, 1280, 1600, 32);
    EXPECT_EQ(planar.GetRowSize(), 42);
    EXPECT_EQ(planar.GetHeight(), 20);
    EXPECT_EQ(planar.GetPitch(), 64);
    for (const int plane : {PLANAR_U, PLANAR_V}) {
        EXPECT_EQ(planar.GetRowSize(plane), 21);
        EXPECT_EQ(planar.GetHeight(plane), 10);
        EXPECT_EQ(planar.GetPitch(plane), 32);
    }
    EXPECT_EQ(planar.GetReadPtr(PLANAR_U), own.memory.data() + 1280);
    EXPECT_EQ(planar.GetReadPtr(PLANAR_V), own.memory.data() + 1600);
    EXPECT_EQ(planar.GetReadPtr(PLANAR_Y), own.memory.data());

    // Without the chroma arguments, U and V report zero for row size, height and pitch.
    VideoFrame packed(&own.buffer, 0, 64, 42, 20);
    for (const int plane : {PLANAR_U, PLANAR_V}) {
        EXPECT_EQ(packed.GetRowSize(plane), 0);
        EXPECT_EQ(packed.GetHeight(plane), 0);
        EXPECT_EQ(packed.GetPitch(plane), 0);
    }
}

// The later interface's numbers, so that its hosts' clips are understood.
TEST(VideoInfoTest, LaterPixelTypesHaveTheLaterInterfacesNumbers) {
    // The constants are compared as unsigned so that values with the top bit set compare exactly.
    EXPECT_EQ(static_cast<unsigned>(CS_YV12), 0xA0000008u);
    EXPECT_EQ(static_cast<unsigned>(CS_I420), 0xA0000010u);
    EXPECT_EQ(static_cast<unsigned>(CS_YV24), 0xA000030Bu);
    EXPECT_EQ(static_cast<unsigned>(CS_YV16), 0xA0000308u);
    EXPECT_EQ(static_cast<unsigned>(CS_YV411), 0xA0000309u);
    EXPECT_EQ(static_cast<unsigned>(CS_Y8), 0xE0000000u);
    EXPECT_EQ(static_cast<unsigned>(VideoInfo::CS_YUV420P10), 0xA0050008u);
    EXPECT_EQ(static_cast<unsigned>(VideoInfo::CS_YUV444P16), 0xA001030Bu);
    EXPECT_EQ(static_cast<unsigned>(VideoInfo::CS_YUVA420P12), 0x88060008u);
    EXPECT_EQ(static_cast<unsigned>(CS_RGBP), 0x90000001u);
    EXPECT_EQ(static_cast<unsigned>(VideoInfo::CS_RGBAP14), 0x90070002u);
    EXPECT_EQ(static_cast<unsigned>(CS_BGR48), 0x50010001u);
    EXPECT_EQ(static_cast<unsigned>(CS_BGR64), 0x50010002u);
}

// Expected helper answers for one pixel type. subX and subY are chroma shift amounts, applied
// below as 43 >> subX and 11 >> subY.
struct TypeFacts {
    const char* name;
    int pixelType;
    int bits, componentSize, components, subX, subY;
    bool y, is444, planarRGB, yuva;
};

TEST(VideoInfoTest, HelpersDescribeEachLaterType) {
    // ORing this flag onto a type lowers its depth by one: P10 gives 9, P16 gives 15 and Y12 gives
    // 11 in the rows below.
    constexpr int kNineBits = VideoInfo::CS_Sample_Bits_One_Fewer;
    // The planarRGB column is false for RGBAP16, because planar RGBA is checked separately at the
    // IsPlanarRGBA line.
    const TypeFacts table[] = {
        {"YV12", CS_YV12, 8, 1, 3, 1, 1, false, false, false, false},
        {"YUY2", CS_YUY2, 8, 1, 3, 0, 0, false, false, false, false},
        {"RGB32", CS_BGR32, 8, 1, 4, 0, 0, false, false, false, false},
        {"YUV420P9", VideoInfo::CS_YUV420P10 | kNineBits, 9, 2, 3, 1, 1, false, false, false, false},
        {"YUV422P16", VideoInfo::CS_YUV422P16, 16, 2, 3, 1, 0, false, false, false, false},
        {"YUV444P15", VideoInfo::CS_YUV444P16 | kNineBits, 15, 2, 3, 0, 0, false, true, false, false},
        {"YV411", CS_YV411, 8, 1, 3, 2, 0, false, false, false, false},
        {"YUV440P12", VideoInfo::CS_GENERIC_YUV440 | VideoInfo::CS_Sample_Bits_12, 12, 2, 3, 0, 1,
         false, false, false, false},
        {"Y14", VideoInfo::CS_Y14, 14, 2, 1, 0, 0, true, false, false, false},
        {"Y11", VideoInfo::CS_Y12 | kNineBits, 11, 2, 1, 0, 0, true, false, false, false},
        {"YUVA420P10", VideoInfo::CS_YUVA420P10, 10, 2, 4, 1, 1, false, false, false, true},
        {"YUVA444", VideoInfo::CS_YUVA444, 8, 1, 4, 0, 0, false, true, false, true},
        {"RGBP12", VideoInfo::CS_RGBP12, 12, 2, 3, 0, 0, false, false, true, false},
        {"RGBAP16", VideoInfo::CS_RGBAP16, 16, 2, 4, 0, 0, false, false, false, false},
        {"BGR48", CS_BGR48, 16, 2, 3, 0, 0, false, false, false, false},
        {"BGR64", CS_BGR64, 16, 2, 4, 0, 0, false, false, false, false},
    };
    for (const TypeFacts& t : table) {
        SCOPED_TRACE(t.name);
        VideoInfo vi;
        vi.pixel_type = t.pixelType;
        // Odd sizes, so that chroma sizes show their rounding down: 43 >> 1 is 21 and 11 >> 1 is
        // 5.
        vi.width = 43;
        vi.height = 11;
        EXPECT_EQ(vi.BitsPerComponent(), t.bits);
        EXPECT_EQ(vi.ComponentSize(), t.componentSize);
        EXPECT_EQ(vi.NumComponents(), t.components);
        EXPECT_EQ(vi.IsY(), t.y);
        EXPECT_EQ(vi.Is444(), t.is444);
        EXPECT_EQ(vi.IsPlanarRGB(), t.planarRGB);
        EXPECT_EQ(vi.IsYUVA(), t.yuva);
        // Only the RGBAP16 row has a name starting with "RGBAP", so it is the only type expected
        // to be planar RGBA.
        EXPECT_EQ(vi.IsPlanarRGBA(), std::string(t.name).rfind("RGBAP", 0) == 0);
        EXPECT_EQ(vi.IsRGB48(), t.pixelType == CS_BGR48);
        EXPECT_EQ(vi.IsRGB64(), t.pixelType == CS_BGR64);
        EXPECT_EQ(vi.IsRGB24(), false);
        EXPECT_EQ(vi.IsYV12(), t.pixelType == CS_YV12);
        for (const int plane : {PLANAR_U, PLANAR_V}) {
            EXPECT_EQ(vi.GetPlaneWidthSubsampling(plane), t.subX);
            EXPECT_EQ(vi.GetPlaneHeightSubsampling(plane), t.subY);
        }
        EXPECT_EQ(vi.GetPlaneWidthSubsampling(PLANAR_Y), 0);
        // Packed types such as YUY2, RGB32 and BGR64 skip the plane-size checks.
        if (vi.IsPlanar()) {
            EXPECT_EQ(vi.RowSize(), 43 * t.componentSize);
            // The alpha plane is full width for the four-component planar types and absent
            // otherwise.
            EXPECT_EQ(vi.RowSize(PLANAR_A), t.components == 4 ? 43 * t.componentSize : 0);
            // Planar RGB keeps its second plane in the B slot; YUV types use U.
            const int chroma = t.planarRGB || vi.IsPlanarRGBA() ? PLANAR_B : PLANAR_U;
            // For example, YUV420P9 gives (43 >> 1) * 2 = 42 bytes. Y-only types have no chroma
            // planes, so they give 0.
            EXPECT_EQ(vi.RowSize(chroma), t.y ? 0 : (43 >> t.subX) * t.componentSize);
            EXPECT_EQ(vi.PlaneHeight(chroma), t.y ? 0 : 11 >> t.subY);
        }
    }
}

// A module that does not know the host's odd-depth flag sees the next even
// depth; plane order still tells YV12 from I420.
TEST(VideoInfoTest, ColorSpacesMatchWholeAndOddDepthsLookLikeTheNextEvenOne) {
    VideoInfo vi;
    vi.pixel_type = VideoInfo::CS_YUV420P10 | VideoInfo::CS_Sample_Bits_One_Fewer;
    // The odd-depth type matches its even-depth constant, yet it does not match YV12, which is
    // 4:2:0 too but of another depth.
    EXPECT_TRUE(vi.IsColorSpace(VideoInfo::CS_YUV420P10));
    EXPECT_FALSE(vi.IsColorSpace(CS_YV12));
    vi.pixel_type = CS_I420;
    EXPECT_TRUE(vi.IsColorSpace(CS_I420));
    // I420 and YV12 differ only in plane order, and IsColorSpace still tells them apart.
    EXPECT_FALSE(vi.IsColorSpace(CS_YV12));
    vi.pixel_type = CS_YV24;
    EXPECT_FALSE(vi.IsColorSpace(CS_YV12));
    vi.pixel_type = CS_BGR32;
    EXPECT_TRUE(vi.IsColorSpace(CS_BGR32));
    // Same packed layout but another sample size, so BGR64 does not match BGR32.
    EXPECT_FALSE(vi.IsColorSpace(CS_BGR64));
}

TEST(VideoFrameTest, PlanarRGBPlanesAreTheChromaPlanesAndAlphaHasItsOwn) {
    OwnFrame own;
    // G sits at the main offset, B and R in the U and V slots with pitch 64, row size 42 and
    // height 4, and alpha at its own offset 768.
    VideoFrame frame(&own.buffer, 0, 64, 42, 4, 256, 512, 64, 42, 4, 768);
    EXPECT_EQ(frame.GetReadPtr(PLANAR_G), own.memory.data());
    EXPECT_EQ(frame.GetReadPtr(PLANAR_B), own.memory.data() + 256);
    EXPECT_EQ(frame.GetReadPtr(PLANAR_R), own.memory.data() + 512);
    EXPECT_EQ(frame.GetReadPtr(PLANAR_A), own.memory.data() + 768);
    for (const int plane : {PLANAR_B, PLANAR_R, PLANAR_A}) {
        EXPECT_EQ(frame.GetRowSize(plane), 42);
        EXPECT_EQ(frame.GetHeight(plane), 4);
        EXPECT_EQ(frame.GetPitch(plane), 64);
    }
}

TEST(AVSValueTest, UndefinedValueGivesEveryDefault) {
    const AVSValue v;
    EXPECT_FALSE(v.Defined());
    // An undefined value hands back whatever default each As* call is given.
    EXPECT_EQ(v.AsInt(9), 9);
    EXPECT_TRUE(v.AsBool(true));
    EXPECT_EQ(v.AsFloat(1.5), 1.5);
    EXPECT_STREQ(v.AsString("none"), "none");
    // AsClip on an undefined value gives an empty PClip.
    EXPECT_FALSE(v.AsClip());
    // A value that is not an array reports a size of one.
    EXPECT_EQ(v.ArraySize(), 1);
}

TEST(AVSValueTest, EachTypeAnswersOnlyForItself) {
    const AVSValue i(7), b(false), f(2.5), s("text");
    // An int also answers as a float, but no other pair of types does.
    EXPECT_TRUE(i.IsInt() && i.IsFloat() && !i.IsBool() && !i.IsString());
    EXPECT_TRUE(b.IsBool() && !b.IsInt());
    EXPECT_TRUE(f.IsFloat() && !f.IsInt());
    EXPECT_TRUE(s.IsString() && !s.IsClip());
    EXPECT_EQ(i.AsInt(1), 7);
    EXPECT_EQ(i.AsFloat(), 7.0);
    EXPECT_EQ(b.AsInt(1), 1);      // a bool is not an int
    EXPECT_FALSE(b.AsBool(true));  // the payload, not the default
    EXPECT_TRUE(i.AsBool(true));   // an int is not a bool
    // A float is not read as an int, so AsInt falls back to its default.
    EXPECT_EQ(f.AsInt(3), 3);
    EXPECT_EQ(f.AsFloat(), 2.5);
    EXPECT_STREQ(s.AsString(), "text");
}

TEST(AVSValueTest, ArrayIndexOutOfRangeGivesTheValueItself) {
    const AVSValue items[] = {AVSValue(1), AVSValue(true)};
    const AVSValue array(items, 2);
    EXPECT_EQ(array.ArraySize(), 2);
    EXPECT_EQ(array[0].AsInt(0), 1);
    EXPECT_TRUE(array[1].AsBool(false));
    // An index outside the array on either side gives back the array itself rather than an
    // element.
    EXPECT_TRUE(array[2].IsArray());
    EXPECT_TRUE(array[-1].IsArray());
    const AVSValue scalar(5);
    // Indexing a non-array value gives the value itself, at any index.
    EXPECT_EQ(scalar[3].AsInt(0), 5);
}

TEST(AVSValueTest, ClipValueHoldsACountedReference) {
    int destroyed = 0;
    auto* clip = new CountedClip(&destroyed);
    {
        // A value built from a raw clip pointer takes the clip's first reference.
        AVSValue value(clip);
        EXPECT_EQ(Refcounts::Of(*clip), 1);
        const std::vector<AVSValue> copies(3, value);
        // Three copies add three references: 1 + 3 = 4.
        EXPECT_EQ(Refcounts::Of(*clip), 4);
        // AsClip hands out a new counted reference rather than borrowing the value's.
        PClip taken = value.AsClip();
        EXPECT_EQ(Refcounts::Of(*clip), 5);
    }
    // Every reference ends with the scope, and the clip is destroyed exactly once.
    EXPECT_EQ(destroyed, 1);
}

TEST(AvisynthErrorTest, CopiesKeepTheMessage) {
    std::optional<AvisynthError> copy;
    {
        const AvisynthError original("Harnox: broken");
        // The copy is read after the original is destroyed, so it must hold the message text on
        // its own.
        copy.emplace(original);
    }
    EXPECT_STREQ(copy->msg, "Harnox: broken");
    // what() gives the same text as msg.
    EXPECT_STREQ(copy->what(), "Harnox: broken");
}

}  // namespace
}  // namespace host
}  // namespace harnox
