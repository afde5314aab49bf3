#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "host/runtime.h"

namespace harnox {
namespace host {
namespace {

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
        EXPECT_EQ(Refcounts::Of(*clip), 1);
        {
            PClip b = a;
            PClip c;
            c = b;
            EXPECT_EQ(Refcounts::Of(*clip), 3);
        }
        EXPECT_EQ(Refcounts::Of(*clip), 1);
        EXPECT_EQ(destroyed, 0);
    }
    EXPECT_EQ(destroyed, 1);
}

// A frame over memory of the test's own, with a chroma pitch when given.
struct OwnFrame {
    std::vector<BYTE> memory = std::vector<BYTE>(4096);
    VideoFrameBuffer buffer{memory.data(), 4096};
};

TEST(PVideoFrameTest, OnlyTheLastReleaseGivesBackTheBuffer) {
    OwnFrame own;
    VideoFrame frame(&own.buffer, 0, 64, 48, 16);
    EXPECT_EQ(own.buffer.GetRefcount(), 1);  // the frame claims its buffer
    {
        PVideoFrame a = &frame;
        PVideoFrame b = a;
        EXPECT_EQ(Refcounts::Of(frame), 2);
        b = PVideoFrame();
        EXPECT_EQ(Refcounts::Of(frame), 1);
        EXPECT_EQ(own.buffer.GetRefcount(), 1);
    }
    EXPECT_EQ(Refcounts::Of(frame), 0);
    EXPECT_EQ(own.buffer.GetRefcount(), 0);
}

TEST(PVideoFrameTest, ConcurrentLastReleasesGiveTheBufferBackOnce) {
    OwnFrame own;
    for (int round = 0; round < 500; ++round) {
        VideoFrame frame(&own.buffer, 0, 64, 48, 16);
        auto a = std::make_unique<PVideoFrame>(&frame);
        auto b = std::make_unique<PVideoFrame>(*a);
        // Both holders meet before releasing, so the releases overlap.
        std::atomic<int> ready{0};
        auto release = [&ready](std::unique_ptr<PVideoFrame>& p) {
            ready.fetch_add(1);
            while (ready.load() < 2) {
            }
            p.reset();
        };
        std::thread t([&] { release(a); });
        release(b);
        t.join();
        ASSERT_EQ(own.buffer.GetRefcount(), 0) << "round " << round;
    }
}

TEST(VideoFrameTest, MainPlaneIsWritableOnlyWhileFrameAndBufferAreHeldOnce) {
    OwnFrame own;
    VideoFrame frame(&own.buffer, 16, 64, 48, 16, 1040, 1552, 32);
    PVideoFrame held = &frame;
    const int sequence = own.buffer.GetSequenceNumber();
    EXPECT_EQ(held->GetWritePtr(), own.memory.data() + 16);
    EXPECT_EQ(own.buffer.GetSequenceNumber(), sequence + 1);

    {
        PVideoFrame second = held;
        EXPECT_EQ(held->GetWritePtr(), nullptr);
        EXPECT_EQ(own.buffer.GetSequenceNumber(), sequence + 1);
        // Chroma addresses come without the test.
        EXPECT_EQ(held->GetWritePtr(PLANAR_U), own.memory.data() + 1040);
        EXPECT_EQ(held->GetWritePtr(PLANAR_V), own.memory.data() + 1552);
    }
    {
        VideoFrame sharing(&own.buffer, 0, 64, 48, 16);
        PVideoFrame other = &sharing;
        EXPECT_EQ(own.buffer.GetRefcount(), 2);
        EXPECT_EQ(held->GetWritePtr(), nullptr);
    }
    EXPECT_NE(held->GetWritePtr(), nullptr);
}

TEST(VideoFrameTest, ChromaPlanesHaveHalfTheSizeOrNoneWithoutAChromaPitch) {
    OwnFrame own;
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

    VideoFrame packed(&own.buffer, 0, 64, 42, 20);
    for (const int plane : {PLANAR_U, PLANAR_V}) {
        EXPECT_EQ(packed.GetRowSize(plane), 0);
        EXPECT_EQ(packed.GetHeight(plane), 0);
        EXPECT_EQ(packed.GetPitch(plane), 0);
    }
}

TEST(AVSValueTest, UndefinedValueGivesEveryDefault) {
    const AVSValue v;
    EXPECT_FALSE(v.Defined());
    EXPECT_EQ(v.AsInt(9), 9);
    EXPECT_TRUE(v.AsBool(true));
    EXPECT_EQ(v.AsFloat(1.5), 1.5);
    EXPECT_STREQ(v.AsString("none"), "none");
    EXPECT_FALSE(v.AsClip());
    EXPECT_EQ(v.ArraySize(), 1);
}

TEST(AVSValueTest, EachTypeAnswersOnlyForItself) {
    const AVSValue i(7), b(false), f(2.5), s("text");
    EXPECT_TRUE(i.IsInt() && i.IsFloat() && !i.IsBool() && !i.IsString());
    EXPECT_TRUE(b.IsBool() && !b.IsInt());
    EXPECT_TRUE(f.IsFloat() && !f.IsInt());
    EXPECT_TRUE(s.IsString() && !s.IsClip());
    EXPECT_EQ(i.AsInt(1), 7);
    EXPECT_EQ(i.AsFloat(), 7.0);
    EXPECT_EQ(b.AsInt(1), 1);      // a bool is not an int
    EXPECT_FALSE(b.AsBool(true));  // the payload, not the default
    EXPECT_TRUE(i.AsBool(true));   // an int is not a bool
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
    EXPECT_TRUE(array[2].IsArray());
    EXPECT_TRUE(array[-1].IsArray());
    const AVSValue scalar(5);
    EXPECT_EQ(scalar[3].AsInt(0), 5);
}

TEST(AVSValueTest, ClipValueHoldsACountedReference) {
    int destroyed = 0;
    auto* clip = new CountedClip(&destroyed);
    {
        AVSValue value(clip);
        EXPECT_EQ(Refcounts::Of(*clip), 1);
        const std::vector<AVSValue> copies(3, value);
        EXPECT_EQ(Refcounts::Of(*clip), 4);
        PClip taken = value.AsClip();
        EXPECT_EQ(Refcounts::Of(*clip), 5);
    }
    EXPECT_EQ(destroyed, 1);
}

TEST(AvisynthErrorTest, CopiesKeepTheMessage) {
    std::optional<AvisynthError> copy;
    {
        const AvisynthError original("Harnox: broken");
        copy.emplace(original);
    }
    EXPECT_STREQ(copy->msg, "Harnox: broken");
    EXPECT_STREQ(copy->what(), "Harnox: broken");
}

}  // namespace
}  // namespace host
}  // namespace harnox
