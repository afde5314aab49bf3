/*
 * Tests the MemoryClip double. GetFrame clamps the frame number into the frames held and records
 * each request, FailAt makes one frame number throw a given message, and parity, audio bytes and a
 * destruction callback can be observed. Each test keeps a raw pointer for MemoryClip's own methods
 * next to a PClip that owns the clip.
 */
#include <gtest/gtest.h>

#include <vector>

#include "host/runtime.h"
#include "memory_clip.h"

namespace harnox {
namespace host {
namespace {

// An 8 by 4 BGR32 clip of three frames with no audio set.
VideoInfo Video() {
    VideoInfo vi;
    vi.pixel_type = CS_BGR32;
    vi.width = 8;
    vi.height = 4;
    vi.num_frames = 3;
    return vi;
}

TEST(MemoryClipTest, GetFrameClampsIntoTheFramesAndRecordsTheRequest) {
    ScriptEnvironment env;
    const VideoInfo vi = Video();
    std::vector<PVideoFrame> frames;
    for (int k = 0; k < 3; ++k) frames.push_back(env.NewVideoFrame(vi));
    auto* clip = new test::MemoryClip(vi, frames);
    PClip held = clip;
    // Out-of-range numbers go to the nearest frame: -4 gives frame 0, and 9 gives frame 2, the
    // last of three.
    const struct { int asked, given; } cases[] = {{0, 0}, {2, 2}, {-4, 0}, {9, 2}};
    for (const auto& c : cases) {
        EXPECT_EQ(held->GetFrame(c.asked, &env)->GetReadPtr(), frames[c.given]->GetReadPtr());
        // The recorded request is the number asked, before clamping.
        EXPECT_EQ(clip->LastFrameAsked(), c.asked);
    }
    // Each GetFrame call counts once, clamped or not.
    EXPECT_EQ(clip->GetFrameCalls(), 4);
}

TEST(MemoryClipTest, FailAtRaisesTheMessageVerbatim) {
    ScriptEnvironment env;
    auto* clip = new test::MemoryClip(Video(), {env.NewVideoFrame(Video())});
    PClip held = clip;
    // The message holds a '%' and must still come back unchanged.
    clip->FailAt(1, "Source: 100% broken");
    EXPECT_NO_THROW(held->GetFrame(0, &env));
    try {
        held->GetFrame(1, &env);
        FAIL();
    } catch (const AvisynthError& e) {
        EXPECT_STREQ(e.msg, "Source: 100% broken");
    }
    // After this call frame 1 no longer throws.
    clip->FailAt(-1, "");
    EXPECT_NO_THROW(held->GetFrame(1, &env));
    PClip empty = new test::MemoryClip(Video(), {});
    // With no frames at all, any request throws.
    EXPECT_THROW(empty->GetFrame(0, &env), AvisynthError);
}

TEST(MemoryClipTest, ParityAudioAndDestructionAreObservable) {
    ScriptEnvironment env;
    VideoInfo vi = Video();
    vi.audio_samples_per_second = 48000;
    vi.sample_type = SAMPLE_INT16;
    vi.nchannels = 2;
    bool destroyed = false;
    {
        auto* clip = new test::MemoryClip(vi, {});
        PClip held = clip;
        clip->OnDestroy([&] { destroyed = true; });
        EXPECT_FALSE(held->GetParity(0));
        // By default frame 0 gives false and frame 3 true; SetParity then replaces that with the
        // given function.
        EXPECT_TRUE(held->GetParity(3));
        clip->SetParity([](int n) { return n == 0; });
        EXPECT_TRUE(held->GetParity(0));
        EXPECT_FALSE(held->GetParity(3));

        // Samples 5 and 6 of two 16-bit channels are stream bytes 20 .. 27.
        std::vector<BYTE> buffer(10, 0xAB);
        held->GetAudio(buffer.data(), 5, 2, &env);
        // Two samples of two 2-byte channels make 8 bytes; the ninth byte keeps its fill.
        for (int k = 0; k < 8; ++k) EXPECT_EQ(buffer[k], test::MemoryClip::AudioByte(20 + k));
        EXPECT_EQ(buffer[8], 0xAB);
        EXPECT_EQ(test::MemoryClip::AudioByte(20), (20 * 37 + 11) & 0xff);
        EXPECT_FALSE(destroyed);
    }
    EXPECT_TRUE(destroyed);

    // Video() sets no audio, so GetAudio writes nothing into the buffer.
    PClip silent = new test::MemoryClip(Video(), {});
    std::vector<BYTE> untouched(4, 0xAB);
    silent->GetAudio(untouched.data(), 0, 1, &env);
    EXPECT_EQ(untouched, std::vector<BYTE>(4, 0xAB));
}

}  // namespace
}  // namespace host
}  // namespace harnox
