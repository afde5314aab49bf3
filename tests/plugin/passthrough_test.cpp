/*
 * Checks that the filter passes the child's properties, parity, audio and frame numbers through
 * unchanged, and that cache hints change nothing. The fixture gives the child unusual values: a
 * 30000/1001 rate, six-channel 24-bit audio, field-based top-field-first flags, and 17 frames of
 * which three are stored. It then wraps the child with span 5. Each test compares what the filter
 * reports with the child, or with the MemoryClip's own call counters.
 */
#include <vector>

#include "plugin_fixture.h"

namespace harnox {
namespace test {
namespace {

class PassThroughTest : public PluginTest {
protected:
    PassThroughTest() {
        vi = Video(CS_YUY2, 72, 48, 17);
        vi.fps_numerator = 30000;
        vi.fps_denominator = 1001;
        vi.audio_samples_per_second = 44100;
        vi.sample_type = SAMPLE_INT24;
        // Larger than 32 bits hold, so a narrowed copy would not compare equal.
        vi.num_audio_samples = 123456789012;
        vi.nchannels = 6;
        vi.image_type = VideoInfo::IT_TFF | VideoInfo::IT_FIELDBASED;
        source = MakeSource(vi, 3);
        filter = Harnox(source.clip, {{"span", 5}});
    }
    VideoInfo vi;
    Source source;
    PClip filter;
};

TEST_F(PassThroughTest, PropertiesAreTheChildsFieldForField) {
    const VideoInfo& got = filter->GetVideoInfo();
    EXPECT_EQ(got.width, 72);
    EXPECT_EQ(got.height, 48);
    EXPECT_EQ(got.fps_numerator, 30000u);
    EXPECT_EQ(got.fps_denominator, 1001u);
    EXPECT_EQ(got.num_frames, 17);
    EXPECT_EQ(got.pixel_type, CS_YUY2);
    EXPECT_EQ(got.audio_samples_per_second, 44100);
    EXPECT_EQ(got.sample_type, SAMPLE_INT24);
    EXPECT_EQ(got.num_audio_samples, 123456789012);
    EXPECT_EQ(got.nchannels, 6);
    EXPECT_EQ(got.image_type, VideoInfo::IT_TFF | VideoInfo::IT_FIELDBASED);
}

TEST_F(PassThroughTest, ParityIsTheChilds) {
    source.memory->SetParity([](int n) { return n % 3 == 1; });
    // Runs from -1 up to 7, past the last stored frame. In C++, -1 % 3 is -1, so the expected
    // parity for n = -1 is false.
    for (int n = -1; n < 8; ++n) EXPECT_EQ(filter->GetParity(n), n % 3 == 1) << n;
}

TEST_F(PassThroughTest, AudioFillsTheBufferAsTheChildDoes) {
    // 18 bytes per sample (6 channels of 3 bytes); samples 1000 .. 1016.
    std::vector<BYTE> got(17 * 18 + 4, 0x5A), direct(17 * 18 + 4, 0x5A);
    // Both buffers are 17 * 18 = 306 bytes plus 4 guard bytes of 0x5A, which the check on
    // got.back() shows stay untouched.
    filter->GetAudio(got.data(), 1000, 17, &env);
    source.clip->GetAudio(direct.data(), 1000, 17, &env);
    EXPECT_EQ(got, direct);
    // The first byte of sample 1000 sits at byte 1000 * 18 = 18000 of the audio.
    EXPECT_EQ(got[0], MemoryClip::AudioByte(18000));
    EXPECT_EQ(got.back(), 0x5A);
    // One call through the filter and one direct, so the filter made exactly one child call.
    EXPECT_EQ(source.memory->GetAudioCalls(), 2);
}

TEST_F(PassThroughTest, CacheHintsChangeNothing) {
    const PVideoFrame before = filter->GetFrame(0, &env);
    filter->SetCacheHints(1, 100);
    // A negative hint is ignored too; CacheHintCalls stays 0, so neither hint reaches the child.
    filter->SetCacheHints(-7, 0);
    EXPECT_EQ(source.memory->CacheHintCalls(), 0);
    EXPECT_EQ(filter->GetVideoInfo().num_frames, 17);
    const PVideoFrame after = filter->GetFrame(0, &env);
    EXPECT_TRUE(SamePicture(vi, *before, *after));
}

TEST_F(PassThroughTest, VersionIsTwo) { EXPECT_EQ(filter->GetVersion(), 2); }

TEST_F(PassThroughTest, FrameNumberReachesTheChildUnchanged) {
    for (const int n : {0, 2, 1, 5, 16, 1000, -1, -300}) {
        filter->GetFrame(n, &env);
        EXPECT_EQ(source.memory->LastFrameAsked(), n);
    }
    // Eight values, one call each: the filter neither caches nor clamps the frame number, even for
    // -300 or 1000.
    EXPECT_EQ(source.memory->GetFrameCalls(), 8);
}

}  // namespace
}  // namespace test
}  // namespace harnox
