// Fields separated from frames of every format and woven back, checked by
// the picture's rows: the top field is the picture's top row and every
// second row below it, whichever way the format lays its rows in memory.
#include "cli/pipeline/field_clips.h"

#include <gtest/gtest.h>

#include "formats.h"
#include "frame_pictures.h"
#include "host/runtime.h"
#include "memory_clip.h"

namespace harnox {
namespace cli {
namespace {

constexpr int kWidth = 16, kHeight = 12;

VideoInfo InfoOf(std::int32_t pixelType) {
    VideoInfo vi;
    vi.width = kWidth;
    vi.height = kHeight;
    vi.num_frames = 3;
    vi.pixel_type = pixelType;
    return vi;
}

// Every byte of a row holds the row's number in the picture, counted from
// the top (chroma planes: 100 and up). RGB rows lie bottom-up in memory.
std::uint8_t PictureRowValue(int plane, int pictureRow) {
    return static_cast<std::uint8_t>((plane == PLANAR_U || plane == PLANAR_V ? 100 : 0) +
                                     pictureRow);
}

int PictureRow(const VideoInfo& vi, int plane, int memoryRow, int rows) {
    return vi.IsRGB() && plane == 0 ? rows - 1 - memoryRow : memoryRow;
}

PVideoFrame LabelledFrame(host::ScriptEnvironment& env, const VideoInfo& vi) {
    PVideoFrame frame = env.NewVideoFrame(vi);
    for (int plane : test::PlanesOf(vi)) {
        BYTE* rows = plane == PLANAR_U || plane == PLANAR_V ? frame->GetWritePtr(plane)
                                                            : frame->GetWritePtr();
        for (int r = 0; r < frame->GetHeight(plane); ++r) {
            const int y = PictureRow(vi, plane, r, frame->GetHeight(plane));
            std::fill_n(rows + static_cast<std::ptrdiff_t>(r) * frame->GetPitch(plane),
                        frame->GetRowSize(plane), PictureRowValue(plane, y));
        }
    }
    return frame;
}

class FieldClips : public ::testing::TestWithParam<test::Format> {};

TEST_P(FieldClips, FieldsHoldEveryOtherPictureRowAndWeaveBackWhole) {
    const VideoInfo vi = InfoOf(GetParam().type);
    host::ScriptEnvironment env;
    const PVideoFrame source = LabelledFrame(env, vi);
    PClip fields = new SeparatedFields(new test::MemoryClip(vi, {source}));
    const VideoInfo& fieldInfo = fields->GetVideoInfo();
    EXPECT_EQ(fieldInfo.height, kHeight / 2);
    EXPECT_EQ(fieldInfo.width, kWidth);
    EXPECT_EQ(fieldInfo.num_frames, 6);
    EXPECT_TRUE(fieldInfo.IsFieldBased());

    VideoFrameBuffer* buffer = source->GetFrameBuffer();
    const int bufferHolders = host::Refcounts::Of(*buffer);
    for (int bottom = 0; bottom < 2; ++bottom) {
        SCOPED_TRACE(bottom ? "bottom field" : "top field");
        const PVideoFrame field = fields->GetFrame(bottom, &env);
        EXPECT_EQ(fields->GetParity(bottom), bottom == 0);
        // A view of the frame's own memory, which it holds while it lives.
        EXPECT_EQ(field->GetFrameBuffer(), buffer);
        EXPECT_EQ(host::Refcounts::Of(*buffer), bufferHolders + 1);
        for (int plane : test::PlanesOf(vi)) {
            const int rows = field->GetHeight(plane);
            EXPECT_EQ(rows, source->GetHeight(plane) / 2);
            EXPECT_EQ(field->GetRowSize(plane), source->GetRowSize(plane));
            for (int r = 0; r < rows; ++r) {
                const BYTE* row = field->GetReadPtr(plane) +
                                  static_cast<std::ptrdiff_t>(r) * field->GetPitch(plane);
                const int fieldRow = PictureRow(vi, plane, r, rows);
                const std::uint8_t expected = PictureRowValue(plane, 2 * fieldRow + bottom);
                for (int x = 0; x < field->GetRowSize(plane); ++x)
                    ASSERT_EQ(row[x], expected) << "plane " << plane << " row " << r;
            }
        }
    }
    EXPECT_EQ(host::Refcounts::Of(*buffer), bufferHolders);

    PClip woven = new WovenFields(fields, vi);
    const PVideoFrame whole = woven->GetFrame(0, &env);
    EXPECT_NE(whole->GetFrameBuffer(), buffer);
    EXPECT_TRUE(test::SamePicture(vi, *whole, *source));
}

INSTANTIATE_TEST_SUITE_P(Formats, FieldClips, ::testing::ValuesIn(test::kFormats),
                         [](const ::testing::TestParamInfo<test::Format>& info) {
                             return std::string(info.param.name);
                         });

// Fields of equal height need an even height, and whole chroma rows in each
// field a height divisible by 4 for 4:2:0.
TEST(FieldClips, SplitOnlyIntoFieldsOfWholeRows) {
    const struct {
        std::int32_t type;
        int height;
        bool splits;
    } cases[] = {{CS_YV12, 12, true},  {CS_YV12, 14, false}, {CS_I420, 13, false},
                 {CS_YUY2, 14, true},  {CS_YUY2, 13, false}, {CS_BGR24, 14, true},
                 {CS_BGR32, 13, false}};
    for (const auto& c : cases) {
        VideoInfo vi = InfoOf(c.type);
        vi.height = c.height;
        EXPECT_EQ(SplitsIntoFields(vi), c.splits) << c.type << " " << c.height;
    }
}

// The slots of field frames are reused once released: asking for many
// fields in turn leaves no frame or buffer held.
TEST(FieldClips, ReleasedFieldsGiveTheirBufferBack) {
    const VideoInfo vi = InfoOf(CS_YV12);
    host::ScriptEnvironment env;
    VideoFrameBuffer* buffer = nullptr;
    {
        const PVideoFrame source = LabelledFrame(env, vi);
        buffer = source->GetFrameBuffer();
        PClip fields = new SeparatedFields(new test::MemoryClip(vi, {source}));
        for (int n = 0; n < 50; ++n) {
            const PVideoFrame a = fields->GetFrame(n % 2, &env);
            const PVideoFrame b = fields->GetFrame(1 - n % 2, &env);
            EXPECT_NE(a->GetReadPtr(), b->GetReadPtr());
        }
    }
    EXPECT_EQ(env.FramesInUse(), 0u);
    // The pool hands the buffer out again.
    EXPECT_EQ(env.NewVideoFrame(vi)->GetFrameBuffer(), buffer);
}

}  // namespace
}  // namespace cli
}  // namespace harnox
