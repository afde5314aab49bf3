/*
 * Checks that every frame the filter returns matches Expected, which processes the same source
 * frame with the settings each call should resolve to, written out by hand. The cases cover each
 * classic pixel type, settings that carry over to the chroma channels, switches turned off and
 * small or oddly sized frames. The source and output frames have different pitches, so both
 * strides are used. Asking for the same frame twice must give the same picture.
 */
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace harnox {
namespace test {
namespace {

struct FrameCase {
    const char* what;
    int pixelType, width, height;
    Named named;
    Settings expected;  // the settings the call resolves to, by hand
};

using FramesTest = PluginTest;

TEST_F(FramesTest, OutputEqualsFrameProcessingOfTheSameSource) {
    const AVSValue no(false);
    // The fields are, in order, span, tol, ry, gu, bv, uspan, utol, vspan, vtol. So the defaults
    // are a span of 9, a tol of 2 and all three switches on, with u and v taking span and tol. In
    // "I420 every window its own", span 11, uspan 5 and vspan 7 are each kept, while tol 4 carries
    // to utol and vtol.
    const Settings defaults{9, 2, true, true, true, 9, 2, 9, 2};
    const std::vector<FrameCase> cases = {
        {"RGB24 defaults", CS_BGR24, 72, 72, {}, defaults},
        {"RGB32 defaults", CS_BGR32, 72, 80, {}, defaults},
        {"YUY2 defaults", CS_YUY2, 72, 72, {}, defaults},
        {"YV12 defaults", CS_YV12, 80, 72, {}, defaults},
        {"I420 defaults", CS_I420, 72, 72, {}, defaults},
        {"RGB32 span and tol carry over", CS_BGR32, 56, 64, {{"span", 7}, {"tol", 5}},
         Settings{7, 5, true, true, true, 7, 5, 7, 5}},
        {"RGB24 only gu", CS_BGR24, 48, 56, {{"span", 5}, {"ry", no}, {"bv", no}, {"utol", 7}},
         Settings{5, 2, false, true, false, 5, 7, 5, 2}},
        // With ry off the smallest clips get the smallest scratch buffers.
        {"RGB24 44x40 ry off", CS_BGR24, 44, 40, {{"span", 5}, {"ry", no}},
         Settings{5, 2, false, true, true, 5, 2, 5, 2}},
        {"YUY2 40x40 ry off", CS_YUY2, 40, 40, {{"span", 5}, {"ry", no}, {"utol", 9}},
         Settings{5, 2, false, true, true, 5, 9, 5, 2}},
        {"YV12 40x40 ry off", CS_YV12, 40, 40, {{"span", 5}, {"ry", no}, {"vtol", 1}},
         Settings{5, 2, false, true, true, 5, 2, 5, 1}},
        {"I420 40x40 only bv", CS_I420, 40, 40, {{"span", 5}, {"ry", no}, {"gu", no}},
         Settings{5, 2, false, false, true, 5, 2, 5, 2}},
        {"YV12 odd chroma width", CS_YV12, 42, 40,
         {{"span", 5}, {"tol", 10}, {"utol", 1}, {"vtol", 3}},
         Settings{5, 10, true, true, true, 5, 1, 5, 3}},
        {"I420 every window its own", CS_I420, 88, 96,
         {{"span", 11}, {"uspan", 5}, {"vspan", 7}, {"tol", 4}},
         Settings{11, 4, true, true, true, 5, 4, 7, 4}},
    };
    for (const FrameCase& c : cases) {
        SCOPED_TRACE(c.what);
        const VideoInfo vi = Video(c.pixelType, c.width, c.height);
        // Source rows aligned to 64 bytes, the filter's own frames to 16: the
        // two frames have pitches of their own.
        const Source source =
            MakeSource(vi, 3, static_cast<std::uint32_t>(c.width * c.height), 64);
        // If the pitches were equal, a filter that used one pitch for both frames would still
        // pass.
        ASSERT_NE(source.memory->Frames()[0]->GetPitch(), env.NewVideoFrame(vi, 16)->GetPitch());
        const PClip filter = Harnox(source.clip, c.named);
        for (int n = 0; n < 3; ++n) {
            const PVideoFrame out = filter->GetFrame(n, &env);
            const PVideoFrame expected = Expected(vi, source.memory->Frames()[n], c.expected);
            EXPECT_EQ(out->GetRowSize(), expected->GetRowSize());
            EXPECT_EQ(out->GetHeight(), expected->GetHeight());
            // Expected is given the same source frame, so the two pictures are compared sample for
            // sample.
            EXPECT_TRUE(SamePicture(vi, *out, *expected)) << "frame " << n;
            // Filtering must have changed something, or the case proves little.
            EXPECT_FALSE(SamePicture(vi, *out, *source.memory->Frames()[n]));
        }
        // Fetching frame 1 again after frames 0 to 2 must give the same picture, so earlier calls
        // leave nothing behind that changes later output.
        const PVideoFrame first = filter->GetFrame(1, &env);
        const PVideoFrame again = filter->GetFrame(1, &env);
        EXPECT_TRUE(SamePicture(vi, *first, *again));
    }
}

}  // namespace
}  // namespace test
}  // namespace harnox
