// Failures the module reports instead of running into: memory that cannot be
// had, and source frames of another size than their clip.
#include <memory>
#include <string>
#include <vector>

#include "failing_allocation.h"
#include "plugin_fixture.h"

namespace harnox {
namespace test {
namespace {

using FaultsTest = PluginTest;

struct HugeCase {
    const char* what;
    int pixelType;
    Named named;
};

// 2e9 x 2e9 bytes cannot be allocated anywhere, and the product does not fit
// in 32 bits, so the size must be worked out in 64.
TEST_F(FaultsTest, ScratchThatCannotBeAllocatedIsRaisedAndReleasesTheChild) {
    const AVSValue no(false);
    const std::vector<HugeCase> cases = {
        {"YV12 ry on", CS_YV12, {}},
        {"YV12 ry off", CS_YV12, {{"ry", no}}},
        {"YUY2 ry off", CS_YUY2, {{"ry", no}}},
        {"RGB32 ry off", CS_BGR32, {{"ry", no}}},
    };
    for (const HugeCase& c : cases) {
        SCOPED_TRACE(c.what);
        bool childDestroyed = false;
        // No frames are needed: construction works out the buffer size from the clip's size and
        // fails before any frame is asked for.
        auto* memory = new MemoryClip(Video(c.pixelType, 2000000000, 2000000000), {});
        // Sets the flag when the clip object is destroyed, which shows whether the failed call
        // kept a reference to it.
        memory->OnDestroy([&] { childDestroyed = true; });
        PClip clip = memory;
        // Each case is a different combination of format and ry, so each one reaches the
        // allocation by its own settings.
        EXPECT_EQ(HarnoxError(clip, c.named), "Harnox: not enough memory for the working buffer");
        // A count of 1 is this test's own reference; the failed construction kept none.
        EXPECT_EQ(host::Refcounts::Of(*memory), 1);
        // Dropping the last reference must destroy the child, so nothing else is still holding it.
        clip = PClip();
        EXPECT_TRUE(childDestroyed);
    }
}

TEST_F(FaultsTest, FilterThatCannotBeAllocatedIsRaised) {
    PClip clip = new MemoryClip(Video(CS_YV12, 72, 72), {});
    // The counter is process-wide and only grows, so the test compares differences.
    const int failedBefore = FailedNothrowNews();
    std::string message;
    {
        // Inside this scope every nothrow single-object new returns null.
        FailNothrowNew failing;
        message = HarnoxError(clip);
    }
    EXPECT_EQ(message, "Harnox: not enough memory for the filter");
    // Exactly one nothrow allocation was tried while failing was on, and it was the one reported.
    EXPECT_EQ(FailedNothrowNews(), failedBefore + 1);
    EXPECT_EQ(host::Refcounts::Of(*clip), 1);
    // Outside the scope the same clip passes, so the failure left the clip usable.
    EXPECT_EQ(HarnoxError(clip), "");
}

struct MismatchCase {
    const char* what;
    int clipType, clipWidth, clipHeight;
    int frameType, frameWidth, frameHeight;
};

// The clip's declared info and the frame it returns disagree in size or layout. "other bytes per
// pixel" uses the same 48 pixels at 3 and 4 bytes, which gives rows of 144 and 192 bytes. "packed
// frame for a planar clip" uses 24 YUY2 pixels, which is 48 bytes, the same row size as the YV12
// luma row. That leaves only the planes to differ.
TEST_F(FaultsTest, SourceFrameOfAnotherSizeIsRaisedWithFramesReleased) {
    const std::vector<MismatchCase> cases = {
        {"shorter", CS_YV12, 48, 48, CS_YV12, 48, 40},
        {"taller", CS_YUY2, 48, 48, CS_YUY2, 48, 56},
        {"wider", CS_I420, 48, 48, CS_I420, 56, 48},
        {"narrower", CS_BGR24, 48, 48, CS_BGR24, 46, 48},
        {"other bytes per pixel", CS_BGR24, 48, 48, CS_BGR32, 48, 48},
        {"packed frame for a planar clip", CS_YV12, 48, 48, CS_YUY2, 24, 48},
    };
    for (const MismatchCase& c : cases) {
        SCOPED_TRACE(c.what);
        const VideoInfo clipInfo = Video(c.clipType, c.clipWidth, c.clipHeight);
        const VideoInfo frameInfo = Video(c.frameType, c.frameWidth, c.frameHeight);
        // The frame comes from the host environment, so it counts in FramesInUse.
        const PVideoFrame odd = MakeFilledFrame(env, frameInfo, 7);
        auto* memory = new MemoryClip(clipInfo, {odd});
        const PClip filter = Harnox(PClip(memory), {{"span", 5}});
        try {
            filter->GetFrame(0, &env);
            ADD_FAILURE() << "no error";
        } catch (const AvisynthError& e) {
            EXPECT_STREQ(e.msg, "Harnox: a frame of the input clip does not have the clip's size");
        }
        // The single frame in use is the odd source frame; the filter released everything it got
        // from the host.
        EXPECT_EQ(env.FramesInUse(), 1u);
        EXPECT_EQ(host::Refcounts::Of(*odd), 2);  // this test's and the clip's
    }
}

TEST_F(FaultsTest, PlanarFrameWithoutChromaPlanesIsRaised) {
    const VideoInfo vi = Video(CS_YV12, 48, 48);
    // Room for one plane of 48 rows at pitch 64, and nothing for chroma.
    std::vector<BYTE> memory(64 * 48);
    VideoFrameBuffer buffer(memory.data(), static_cast<int>(memory.size()));
    VideoFrame lumaOnly(&buffer, 0, 64, 48, 48);
    {
        const PClip filter = Harnox(new MemoryClip(vi, {&lumaOnly}), {{"span", 5}});
        try {
            filter->GetFrame(0, &env);
            ADD_FAILURE() << "no error";
        } catch (const AvisynthError& e) {
            EXPECT_STREQ(e.msg, "Harnox: a frame of the input clip does not have the clip's size");
        }
        // The frame was built by hand and not taken from the environment, so any count above zero
        // would be a host frame the filter failed to release.
        EXPECT_EQ(env.FramesInUse(), 0u);
        // Inside the scope the clip holds the only counted reference.
        EXPECT_EQ(host::Refcounts::Of(lumaOnly), 1);
    }
    // Destroying the filter and its clip released the frame completely.
    EXPECT_EQ(host::Refcounts::Of(lumaOnly), 0);
}

TEST_F(FaultsTest, MissingSourceFrameIsRaised) {
    // The clip's only frame is a null PVideoFrame.
    const PClip filter = Harnox(new MemoryClip(Video(CS_YUY2, 48, 48), {PVideoFrame()}),
                                {{"span", 5}});
    try {
        filter->GetFrame(0, &env);
        FAIL();
    } catch (const AvisynthError& e) {
        EXPECT_STREQ(e.msg, "Harnox: the input clip gave no frame");
    }
    EXPECT_EQ(env.FramesInUse(), 0u);
}

}  // namespace
}  // namespace test
}  // namespace harnox
