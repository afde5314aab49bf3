/*
 * Checks that ScriptEnvironment::WrapFrame builds a read-only frame over memory the caller owns.
 * The frame reports the caller's plane pointers and pitches exactly as passed, returns a null
 * write pointer and never reports itself writable. FramesInUse counts the wrapped frames still
 * referenced, and dropping a frame's last reference frees its entry. Layouts that do not fit throw
 * AvisynthError and leave no entry behind.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "frame_pictures.h"
#include "host/runtime.h"

namespace harnox {
namespace host {
namespace {

using test::Video;

// A 4:2:0 frame laid out as a Y4M stream holds it: Y, U, V, each plane tight
// at an odd address, as rows of a mapped file lie.
TEST(WrapFrameTest, PlanesStayWhereTheyAreAndAreNeverWritable) {
    // One lead byte puts Y at an odd address; Y takes 6 × 4 = 24 bytes, and U and V take 3 × 2 = 6
    // each, since 4:2:0 halves chroma in both directions.
    std::vector<BYTE> bytes(1 + 6 * 4 + 2 * 3 * 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i);
    const BYTE* y = bytes.data() + 1;
    const BYTE* u = y + 6 * 4;
    const BYTE* v = u + 3 * 2;
    // A fresh environment per format, so each pass expects exactly one frame in use.
    for (const int type : {CS_YV12, CS_I420}) {
        SCOPED_TRACE(type);
        ScriptEnvironment env;
        // A luma pitch of 6 and a chroma pitch of 3 equal their row sizes, so the planes are
        // packed tight.
        PVideoFrame f = env.WrapFrame(Video(type, 6, 4), y, 6, u, v, 3);
        EXPECT_EQ(f->GetReadPtr(), y);
        EXPECT_EQ(f->GetReadPtr(PLANAR_U), u);
        EXPECT_EQ(f->GetReadPtr(PLANAR_V), v);
        EXPECT_EQ(f->GetPitch(), 6);
        EXPECT_EQ(f->GetPitch(PLANAR_U), 3);
        EXPECT_EQ(f->GetRowSize(), 6);
        EXPECT_EQ(f->GetRowSize(PLANAR_V), 3);
        // Chroma height is the luma height 4 halved, giving 2.
        EXPECT_EQ(f->GetHeight(PLANAR_U), 2);
        EXPECT_FALSE(f->IsWritable());
        EXPECT_EQ(f->GetWritePtr(), nullptr);
        EXPECT_EQ(env.FramesInUse(), 1u);
    }
}

TEST(WrapFrameTest, PackedFramesTakeTheirPitch) {
    std::vector<BYTE> bytes(3 * 20);
    ScriptEnvironment env;
    // YUY2 uses 2 bytes per pixel, so 8 pixels make a 16-byte row; the odd pitch 19 must be kept,
    // and 3 + 3 × 19 = 60 fits the buffer.
    PVideoFrame f = env.WrapFrame(Video(CS_YUY2, 8, 3), bytes.data() + 3, 19);
    EXPECT_EQ(f->GetReadPtr(), bytes.data() + 3);
    EXPECT_EQ(f->GetPitch(), 19);
    EXPECT_EQ(f->GetRowSize(), 16);
    // A packed format has no U plane, so its row size is 0.
    EXPECT_EQ(f->GetRowSize(PLANAR_U), 0);
    EXPECT_EQ(f->GetWritePtr(), nullptr);
}

TEST(WrapFrameTest, ReleasedFramesFreeTheirEntryForTheNext) {
    std::vector<BYTE> bytes(64 * 2);
    ScriptEnvironment env;
    // BGR32 is 4 bytes per pixel, so a row is 16 bytes and a frame is 2 × 16 = 32; frames at
    // offsets 0, 32 and 64 never overlap within 128 bytes.
    const VideoInfo vi = Video(CS_BGR32, 4, 2);
    {
        PVideoFrame a = env.WrapFrame(vi, bytes.data(), 16);
        PVideoFrame b = env.WrapFrame(vi, bytes.data() + 32, 16);
        EXPECT_EQ(b->GetReadPtr(), bytes.data() + 32);
        EXPECT_EQ(a->GetReadPtr(), bytes.data());
        EXPECT_EQ(env.FramesInUse(), 2u);
        // Dropping the last reference to a frees its entry while b stays live.
        a = PVideoFrame();
        EXPECT_EQ(env.FramesInUse(), 1u);
        // The new frame must not disturb b, which is still in use.
        PVideoFrame c = env.WrapFrame(vi, bytes.data() + 64, 16);
        EXPECT_EQ(c->GetReadPtr(), bytes.data() + 64);
        EXPECT_EQ(b->GetReadPtr(), bytes.data() + 32);
        EXPECT_FALSE(c->IsWritable());
    }
    // Leaving the scope releases b and c, so no entries remain.
    EXPECT_EQ(env.FramesInUse(), 0u);
}

TEST(WrapFrameTest, RejectsPlanesThatDoNotFit) {
    std::vector<BYTE> bytes(256);
    // Offset 64 bytes into the buffer, so p - 8 still points inside it and only its position
    // relative to the main plane is wrong.
    const BYTE* p = bytes.data() + 64;
    struct Case {
        const char* name;
        int type, width, height;
        const BYTE *main, *u, *v;
        int pitch, pitchUV;
    };
    // For BGR24 a 4-pixel row is 12 bytes, so pitch 11 is too small; for YV12 a chroma row is 2
    // bytes, so pitch 1 is too small.
    const Case cases[] = {
        {"unknown format", 0, 4, 4, p, nullptr, nullptr, 4, 0},
        {"no pixels", CS_BGR24, 0, 4, p, nullptr, nullptr, 12, 0},
        {"no main plane", CS_BGR24, 4, 4, nullptr, nullptr, nullptr, 12, 0},
        {"pitch below the row", CS_BGR24, 4, 4, p, nullptr, nullptr, 11, 0},
        {"no chroma", CS_YV12, 4, 4, p, nullptr, p + 20, 4, 2},
        {"chroma pitch below its row", CS_YV12, 4, 4, p, p + 16, p + 20, 4, 1},
        {"chroma before the main plane", CS_I420, 4, 4, p, p - 8, p + 20, 4, 2},
    };
    ScriptEnvironment env;
    for (const Case& c : cases) {
        EXPECT_THROW(env.WrapFrame(Video(c.type, c.width, c.height), c.main, c.pitch, c.u, c.v,
                                   c.pitchUV),
                     AvisynthError)
            << c.name;
    }
    // A rejected wrap must leave no entry counted.
    EXPECT_EQ(env.FramesInUse(), 0u);
}

}  // namespace
}  // namespace host
}  // namespace harnox
