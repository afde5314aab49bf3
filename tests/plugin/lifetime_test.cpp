/*
 * Checks three lifetime rules of the filter that Harnox returns. It holds one reference to its
 * child clip until the filter itself is released. It keeps no frame once GetFrame returns. A
 * child's error reaches the caller unchanged, with every frame reference released. Each test
 * builds a MemoryClip source, wraps it through the fixture, and reads reference counts and
 * env.FramesInUse.
 */
#include "plugin_fixture.h"

namespace harnox {
namespace test {
namespace {

using LifetimeTest = PluginTest;

TEST_F(LifetimeTest, FilterHoldsOneChildReferenceUntilItGoes) {
    Source source = MakeSource(Video(CS_YV12, 72, 72));
    bool childDestroyed = false;
    source.memory->OnDestroy([&] { childDestroyed = true; });
    PClip filter = Harnox(source.clip);
    // Two references: source.clip and the one the filter took.
    EXPECT_EQ(host::Refcounts::Of(*source.memory), 2);
    EXPECT_EQ(host::Refcounts::Of(*filter), 1);

    source.clip = PClip();  // the filter keeps the child alive on its own
    EXPECT_FALSE(childDestroyed);
    // Only the filter's reference is left, and GetFrame must still reach the child through it.
    EXPECT_EQ(host::Refcounts::Of(*source.memory), 1);
    filter->GetFrame(0, &env);
    filter = PClip();
    EXPECT_TRUE(childDestroyed);
}

TEST_F(LifetimeTest, NoFrameIsKeptAfterGetFrame) {
    const Source source = MakeSource(Video(CS_BGR32, 64, 64));
    const PClip filter = Harnox(source.clip, {{"span", 5}});
    // Three: the frames MakeSource filled by default.
    EXPECT_EQ(env.FramesInUse(), 3u);
    {
        const PVideoFrame out = filter->GetFrame(1, &env);
        EXPECT_EQ(host::Refcounts::Of(*out), 1);
        EXPECT_EQ(out->GetFrameBuffer()->GetRefcount(), 1);
        EXPECT_EQ(host::Refcounts::Of(*source.memory->Frames()[1]), 1);
        // The three source frames plus out.
        EXPECT_EQ(env.FramesInUse(), 4u);
    }
    // Back to three once out is gone, so the filter kept no frame of its own.
    EXPECT_EQ(env.FramesInUse(), 3u);
}

TEST_F(LifetimeTest, ChildErrorPassesThroughWithFramesReleased) {
    const Source source = MakeSource(Video(CS_I420, 72, 72));
    const PClip filter = Harnox(source.clip);
    // From here the child throws this message when asked for frame 2.
    source.memory->FailAt(2, "MemoryClip: frame 2 cannot be read");
    try {
        filter->GetFrame(2, &env);
        // Reached only if the error did not pass through.
        FAIL();
    } catch (const AvisynthError& e) {
        EXPECT_STREQ(e.msg, "MemoryClip: frame 2 cannot be read");
    }
    EXPECT_EQ(env.FramesInUse(), 3u);
    for (const PVideoFrame& f : source.memory->Frames()) EXPECT_EQ(host::Refcounts::Of(*f), 1);
    // An earlier failure does not leave the filter unusable.
    EXPECT_NO_THROW(filter->GetFrame(1, &env));
}

}  // namespace
}  // namespace test
}  // namespace harnox
