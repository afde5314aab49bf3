// Interlaced video through the built command: each field filtered as a frame
// of half the height by the core's ProcessFrame and woven back, or whole
// frames where the stream or --fields says so.
#include <gtest/gtest.h>
#include <unistd.h>

#include "child_process.h"
#include "clip_model.h"
#include "test_files.h"

namespace harnox {
namespace test {
namespace {

const std::string kCommand = HARNOX_COMMAND;
const char kFfmpeg[] = "/usr/bin/ffmpeg";

// Light, the module's own defaults, so that a run given no settings is the
// reference filter's with Settings{}.
ChildResult Harnox(std::vector<std::string> args, const std::string& stdinData = "") {
    args.insert(args.begin(), {kCommand, "--strength", "light"});
    ChildOptions options;
    options.stdinData = stdinData;
    return RunChild(args, options);
}

bool IsRgb(StreamKind kind) { return kind != StreamKind::Y4m420 && kind != StreamKind::Y4m422; }

// Rows first, first + 2, ... of a plane of rows rows.
std::vector<std::uint8_t> EveryOtherRow(const std::vector<std::uint8_t>& plane, int rows,
                                        int first) {
    const std::size_t rowBytes = plane.size() / static_cast<std::size_t>(rows);
    std::vector<std::uint8_t> field;
    for (int r = first; r < rows; r += 2) {
        const auto row = plane.begin() + static_cast<std::ptrdiff_t>(r * rowBytes);
        field.insert(field.end(), row, row + static_cast<std::ptrdiff_t>(rowBytes));
    }
    return field;
}

// Writes field's rows back over rows first, first + 2, ... of plane.
void PutRows(std::vector<std::uint8_t>& plane, int rows, int first,
             const std::vector<std::uint8_t>& field) {
    const std::size_t rowBytes = plane.size() / static_cast<std::size_t>(rows);
    for (int r = first, k = 0; r < rows; r += 2, ++k) {
        std::copy_n(field.begin() + static_cast<std::ptrdiff_t>(k * rowBytes), rowBytes,
                    plane.begin() + static_cast<std::ptrdiff_t>(r * rowBytes));
    }
}

// The memory row that holds the picture's top row of a field (top: the
// picture's rows 0, 2, ...; bottom: 1, 3, ...). The model keeps RGB
// bottom-up, so its memory row r is the picture's row height - 1 - r.
int FirstRow(const Clip& clip, bool top) { return IsRgb(clip.kind) == top ? 1 : 0; }

// Frame 2k of the result is the top field of frame k, frame 2k + 1 the
// bottom field, each a frame of half the height.
Clip Fields(const Clip& clip) {
    Clip fields{clip.kind, clip.width, clip.height / 2, {}};
    for (const MemoryFrame& frame : clip.frames) {
        for (bool top : {true, false}) {
            MemoryFrame field;
            field.main = EveryOtherRow(frame.main, clip.height, FirstRow(clip, top));
            if (clip.kind == StreamKind::Y4m420) {
                field.u = EveryOtherRow(frame.u, clip.height / 2, top ? 0 : 1);
                field.v = EveryOtherRow(frame.v, clip.height / 2, top ? 0 : 1);
            }
            fields.frames.push_back(std::move(field));
        }
    }
    return fields;
}

Clip Woven(const Clip& fields, const Clip& like) {
    Clip woven = like;
    for (std::size_t k = 0; k < woven.frames.size(); ++k) {
        MemoryFrame& frame = woven.frames[k];
        for (int f = 0; f < 2; ++f) {
            const bool top = f == 0;
            const MemoryFrame& field = fields.frames[2 * k + static_cast<std::size_t>(f)];
            PutRows(frame.main, like.height, FirstRow(like, top), field.main);
            if (like.kind == StreamKind::Y4m420) {
                PutRows(frame.u, like.height / 2, top ? 0 : 1, field.u);
                PutRows(frame.v, like.height / 2, top ? 0 : 1, field.v);
            }
        }
    }
    return woven;
}

Clip FilterFields(const Clip& clip, const Settings& settings) {
    return Woven(Filter(Fields(clip), settings), clip);
}

struct FieldCase {
    StreamKind kind;
    const char* interlacing;  // the Y4M header's tag
    std::vector<std::string> words;
    Settings settings;  // what the words ask for
    bool byField;
};

const Settings kSpan5{5, 2, true, true, true, 5, 2, 5, 2};
const Settings kTol3{9, 3, true, true, true, 9, 3, 9, 3};

class Interlaced : public ::testing::TestWithParam<FieldCase> {};
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << KindName(c.kind) << " " << c.interlacing;
    for (const std::string& word : c.words) *os << " " << word;
}

// 80x160 has fields of 80x80, which the default span 9 fits.
TEST_P(Interlaced, FilterEachFieldOnItsOwnOrWholeFrames) {
    const FieldCase& c = GetParam();
    Clip clip = MakeClip(c.kind, 80, 160, 3, 21);
    clip.interlacing = c.interlacing;
    const std::string byField = Encode(FilterFields(clip, c.settings));
    const std::string whole = Encode(Filter(clip, c.settings));
    ASSERT_NE(byField, whole);  // the clip tells the two apart
    TempDir dir;
    WriteFile(dir.File("in"), Encode(clip));
    std::vector<std::string> args = {"--threads", "2", dir.File("in"), dir.File("out")};
    args.insert(args.end(), c.words.begin(), c.words.end());
    const ChildResult run = Harnox(args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(WithoutSummary(run.err), "");
    EXPECT_TRUE(ReadFile(dir.File("out")) == (c.byField ? byField : whole));
}

INSTANTIATE_TEST_SUITE_P(
    Command, Interlaced,
    ::testing::Values(
        FieldCase{StreamKind::Y4m420, "It", {"tol=3"}, kTol3, true},
        FieldCase{StreamKind::Y4m420, "Ib", {"--i420", "span=5"}, kSpan5, true},
        FieldCase{StreamKind::Y4m422, "It", {"--fields=auto", "span=5"}, kSpan5, true},
        FieldCase{StreamKind::Y4m420, "It", {"--fields", "off", "tol=3"}, kTol3, false},
        FieldCase{StreamKind::Y4m422, "Ib", {"--fields=off", "span=5"}, kSpan5, false},
        FieldCase{StreamKind::Y4m420, "Ip", {"--fields", "on", "tol=3"}, kTol3, true},
        FieldCase{StreamKind::Y4m420, "Im", {"--fields", "on", "tol=3"}, kTol3, true},
        FieldCase{StreamKind::Y4m420, "I?", {"tol=3"}, kTol3, false},
        FieldCase{StreamKind::Y4m420, "Ip", {"tol=3"}, kTol3, false},
        FieldCase{StreamKind::Ppm, "", {"--fields", "on", "span=5"}, kSpan5, true},
        FieldCase{StreamKind::PamRgba, "", {"--fields", "on", "tol=3"}, kTol3, true},
        FieldCase{StreamKind::PamRgb, "", {"tol=3"}, kTol3, false}));

// Two flat fields, one of 100 and one of 104: each field is flat, so
// filtering field by field changes nothing, while whole frames would mix
// the two.
TEST(Command, FlatFieldsComeOutUnmixed) {
    const struct {
        StreamKind kind;
        std::vector<std::string> words;
    } cases[] = {{StreamKind::Y4m420, {}}, {StreamKind::Y4m422, {}},
                 {StreamKind::Ppm, {"--fields", "on"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(KindName(c.kind));
        Clip clip = MakeClip(c.kind, 80, 160, 2, 1);
        clip.interlacing = "It";
        for (MemoryFrame& frame : clip.frames) {
            for (std::vector<std::uint8_t>* plane : {&frame.main, &frame.u, &frame.v}) {
                const int rows = plane == &frame.main ? clip.height : clip.height / 2;
                for (std::size_t i = 0; i < plane->size(); ++i) {
                    const std::size_t row = i / (plane->size() / static_cast<std::size_t>(rows));
                    (*plane)[i] = row % 2 == 0 ? 100 : 104;
                }
            }
        }
        std::vector<std::string> args = {"-", "-"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const ChildResult run = Harnox(args, Encode(clip));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.out == Encode(clip));

        const ChildResult mixed = Harnox({"--fields", "off", "-", "-"}, Encode(clip));
        ASSERT_EQ(mixed.status, 0) << mixed.err;
        EXPECT_TRUE(mixed.out == Encode(Filter(clip, Settings{})));
        EXPECT_FALSE(mixed.out == Encode(clip));
    }
}

// A 4:2:0 Y4M stream of an even size, cut into a clip.
Clip ReadY4m420(const std::string& bytes, int width, int height) {
    Clip clip{StreamKind::Y4m420, width, height, {}};
    const std::size_t luma = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const std::size_t frameBytes = luma * 3 / 2;
    for (std::size_t at = bytes.find('\n') + 1; at + 6 + frameBytes <= bytes.size();
         at += 6 + frameBytes) {
        const auto data = bytes.begin() + static_cast<std::ptrdiff_t>(at + 6);
        MemoryFrame frame;
        frame.main.assign(data, data + static_cast<std::ptrdiff_t>(luma));
        frame.u.assign(data + static_cast<std::ptrdiff_t>(luma),
                       data + static_cast<std::ptrdiff_t>(luma * 5 / 4));
        frame.v.assign(data + static_cast<std::ptrdiff_t>(luma * 5 / 4),
                       data + static_cast<std::ptrdiff_t>(frameBytes));
        clip.frames.push_back(std::move(frame));
    }
    return clip;
}

// ffmpeg marks a stream top field first; the command filters it by field
// and ffmpeg reads the result back.
TEST(Command, FiltersTheFieldsOfAnInterlacedStreamFromFfmpeg) {
    if (::access(kFfmpeg, X_OK) != 0) GTEST_SKIP() << "no " << kFfmpeg;
    TempDir dir;
    const ChildResult made = RunChild(
        {kFfmpeg, "-v", "error", "-f", "lavfi", "-i", "testsrc=size=96x160:rate=25", "-vf",
         "noise=alls=12:allf=t,setfield=tff", "-frames:v", "3", "-pix_fmt", "yuv420p", "-f",
         "yuv4mpegpipe", dir.File("in.y4m")});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string in = ReadFile(dir.File("in.y4m"));
    ASSERT_NE(in.substr(0, in.find('\n')).find(" It"), std::string::npos) << in.substr(0, 80);
    const Clip clip = ReadY4m420(in, 96, 160);
    ASSERT_EQ(clip.frames.size(), 3u);

    const ChildResult run = Harnox({dir.File("in.y4m"), dir.File("out.y4m")});
    ASSERT_EQ(run.status, 0) << run.err;
    const Clip out = ReadY4m420(ReadFile(dir.File("out.y4m")), 96, 160);
    const Clip expected = FilterFields(clip, Settings{});
    ASSERT_EQ(out.frames.size(), 3u);
    for (std::size_t k = 0; k < 3; ++k) {
        EXPECT_TRUE(out.frames[k].main == expected.frames[k].main) << "frame " << k;
        EXPECT_TRUE(out.frames[k].u == expected.frames[k].u) << "frame " << k;
        EXPECT_TRUE(out.frames[k].v == expected.frames[k].v) << "frame " << k;
    }
    const ChildResult back =
        RunChild({kFfmpeg, "-v", "error", "-i", dir.File("out.y4m"), "-f", "null", "-"});
    EXPECT_EQ(back.status, 0) << back.err;
}

// Fields of unequal height, or 4:2:0 fields without whole chroma rows, are
// refused before any output exists; --fields off filters the frames whole.
TEST(Command, RefusesFieldsOfAHeightTheyCannotHave) {
    const struct {
        StreamKind kind;
        int height;
        std::vector<std::string> words;
        std::string message;
    } cases[] = {
        {StreamKind::Y4m420, 162, {},
         "harnox: interlaced 4:2:0 is filtered field by field, which needs a height divisible "
         "by 4; the clip is 80x162 (--fields off filters whole frames)\n"},
        {StreamKind::Y4m422, 161, {},
         "harnox: filtering field by field needs an even height; the clip is 80x161 (--fields "
         "off filters whole frames)\n"},
        {StreamKind::Ppm, 161, {"--fields", "on"},
         "harnox: filtering field by field needs an even height; the clip is 80x161 (--fields "
         "off filters whole frames)\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Clip clip = MakeClip(c.kind, 80, c.height, 1, 2);
        clip.interlacing = "It";
        TempDir dir;
        WriteFile(dir.File("in"), Encode(clip));
        std::vector<std::string> args = {dir.File("in"), dir.File("out")};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const ChildResult run = Harnox(args);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, c.message);
        EXPECT_FALSE(Exists(dir.File("out")));

        const ChildResult whole = Harnox({"--fields", "off", dir.File("in"), dir.File("out")});
        ASSERT_EQ(whole.status, 0) << whole.err;
        EXPECT_TRUE(ReadFile(dir.File("out")) == Encode(Filter(clip, Settings{})));
    }
}

// A stream that mixes interlaced and progressive frames is filtered whole,
// and says so.
TEST(Command, WarnsThatAMixedStreamIsFilteredWhole) {
    Clip clip = MakeClip(StreamKind::Y4m420, 80, 160, 2, 3);
    clip.interlacing = "Im";
    const ChildResult run = Harnox({"-", "-"}, Encode(clip));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(WithoutSummary(run.err),
              "harnox: warning: the stream mixes interlaced and progressive frames (Im); "
              "filtering whole frames (--fields on filters each field on its own)\n");
    EXPECT_TRUE(run.out == Encode(Filter(clip, Settings{})));
}

// The window limits follow the field's height, and the hint says so.
TEST(Command, TheSpanHintNamesTheFieldSize) {
    Clip clip = MakeClip(StreamKind::Y4m420, 80, 128, 1, 4);
    clip.interlacing = "Ib";
    const ChildResult run = Harnox({"-", "-"}, Encode(clip));
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "Harnox:span must be an odd number  between 5 and 1/8 of smaller frame dimension\n"
              "harnox: an 80x64 field allows span 5 or 7 (each field is filtered on its own; "
              "--fields off filters whole frames)\n");
    EXPECT_EQ(run.out, "");
}

TEST(Command, RefusesAnUnknownFieldMode) {
    const ChildResult run = Harnox({"--fields", "yes", "-", "-"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              "harnox: --fields expects auto, on or off, got \"yes\"\nTry 'harnox --help'.\n");
}

}  // namespace
}  // namespace test
}  // namespace harnox
