// The later interface's pixel types through the module: every layout and
// depth against the reference line pass applied to its planes.
#include <cstring>
#include <string>
#include <vector>

#include "core/filter_lines.h"
#include "plugin_fixture.h"

namespace harnox {
namespace test {
namespace {

// The host's flag marking a depth one bit lower than the sample-bits code.
constexpr int kOneBitFewer = VideoInfo::CS_Sample_Bits_One_Fewer;

// The family of a layout at a depth: the sample-bits code, and the host's
// flag for the odd depths.
int AtDepth(int family, int bits) {
    // A 9-bit sample is stored like a 10-bit one with the flag added: bits 9 gives the family, the
    // 10-bit code and kOneBitFewer. The default branch is reached only by 16 among the depths the
    // tests pass.
    switch (bits) {
        case 8: return family | VideoInfo::CS_Sample_Bits_8;
        case 9: return family | VideoInfo::CS_Sample_Bits_10 | kOneBitFewer;
        case 10: return family | VideoInfo::CS_Sample_Bits_10;
        case 12: return family | VideoInfo::CS_Sample_Bits_12;
        default: return family | VideoInfo::CS_Sample_Bits_16;
    }
}

// A plane as a matrix of samples in the order the filter walks it.
struct Samples {
    int width = 0, height = 0;
    // Row after row, width times height samples.
    std::vector<std::uint16_t> at;
};

// upturn: the picture's bottom row first, as RGB is filtered.
Samples Read(const VideoFrame& frame, int plane, int componentSize, bool upturn) {
    Samples s;
    // The row size is in bytes. For example, 83 16-bit samples give 166 bytes, and 166 / 2 = 83.
    s.width = frame.GetRowSize(plane) / componentSize;
    s.height = frame.GetHeight(plane);
    for (int y = 0; y < s.height; ++y) {
        // With upturn, stored row 0 is the picture's last row, height - 1.
        const BYTE* row = frame.GetReadPtr(plane) +
                          static_cast<std::ptrdiff_t>(upturn ? s.height - 1 - y : y) *
                              frame.GetPitch(plane);
        for (int x = 0; x < s.width; ++x) {
            std::uint16_t value = row[x];
            // Two-byte samples are copied in host byte order, which avoids an unaligned 16-bit
            // load. The one-byte read above is then overwritten.
            if (componentSize == 2) std::memcpy(&value, row + 2 * x, 2);
            s.at.push_back(value);
        }
    }
    return s;
}

// The channel pass, literally: the reference line pass down the columns,
// then along the rows of its result.
Samples Reference(const Samples& in, int span, int tol, int bits) {
    // Both copies serve as destinations of the right size. columns holds the first pass, and out
    // holds the second pass, run on columns.
    Samples columns = in, out = in;
    const LineWindow window{span, tol, bits};
    // The first call's lines step in.width samples between neighbours and start one sample apart,
    // giving in.width columns of in.height samples. The second call swaps the two steps and walks
    // in.height rows of in.width samples.
    FilterWideLinesReference({{columns.at.data(), in.width, 1}, {in.at.data(), in.width, 1},
                              in.height, in.width},
                             window);
    FilterWideLinesReference({{out.at.data(), 1, in.width}, {columns.at.data(), 1, in.width},
                              in.width, in.height},
                             window);
    return out;
}

struct Layout {
    const char* name;
    int family;
    // Picks the B, G and R planes and bottom-first reading.
    bool rgb;
};

const Layout kLayouts[] = {
    {"420", VideoInfo::CS_GENERIC_YUV420, false},
    {"422", VideoInfo::CS_GENERIC_YUV422, false},
    {"444", VideoInfo::CS_GENERIC_YUV444, false},
    {"411", VideoInfo::CS_GENERIC_YUV411, false},
    {"440", VideoInfo::CS_GENERIC_YUV440, false},
    {"Y", VideoInfo::CS_GENERIC_Y, false},
    {"YUVA420", VideoInfo::CS_GENERIC_YUVA420, false},
    {"YUVA444", VideoInfo::CS_GENERIC_YUVA444, false},
    {"RGBP", VideoInfo::CS_GENERIC_RGBP, true},
    {"RGBAP", VideoInfo::CS_GENERIC_RGBAP, true},
};

using LaterTypesTest = PluginTest;

TEST_F(LaterTypesTest, EveryLayoutAndDepthEqualsTheReferenceOnItsPlanes) {
    // Each channel its own window and tolerance; odd sizes leave a rounded-down
    // chroma plane under every subsampling.
    const Named named = {{"span", 7}, {"tol", 3}, {"uspan", 5}, {"utol", 6}, {"vspan", 9},
                         {"vtol", 1}};
    // Per channel, these match the named values above: 7 and 3 for the first channel, then 5 and
    // 6, then 9 and 1.
    const int spans[3] = {7, 5, 9}, tols[3] = {3, 6, 1};
    for (const Layout& layout : kLayouts) {
        for (const int bits : {8, 9, 10, 12, 16}) {
            SCOPED_TRACE(std::string(layout.name) + " at " + std::to_string(bits) + " bits");
            // 83 by 77 is odd both ways. 4:2:0 chroma becomes 41 by 38, 4:1:1 chroma is 20 samples
            // wide (83 / 4), and 4:4:0 chroma is 38 rows high.
            const VideoInfo vi = Video(AtDepth(layout.family, bits), 83, 77);
            // One byte at 8 bits and two bytes from 9 to 16, which is what Read needs to split the
            // rows into samples.
            const int size = vi.ComponentSize();
            const Source source = MakeSource(vi, 1, static_cast<std::uint32_t>(bits * 131), 64);
            const PVideoFrame in = source.memory->Frames()[0];
            const PVideoFrame out = Harnox(source.clip, named)->GetFrame(0, &env);
            // Channel order: Y U V, or B G R.
            const int planes[3] = {layout.rgb ? PLANAR_B : PLANAR_Y,
                                   layout.rgb ? PLANAR_G : PLANAR_U,
                                   layout.rgb ? PLANAR_R : PLANAR_V};
            // A greyscale layout has just the luma plane, so only the first window applies.
            const int channels = vi.IsY() ? 1 : 3;
            for (int k = 0; k < channels; ++k) {
                SCOPED_TRACE(k);
                const Samples before = Read(*in, planes[k], size, layout.rgb);
                const Samples result = Read(*out, planes[k], size, layout.rgb);
                ASSERT_EQ(result.width, before.width);
                ASSERT_EQ(result.height, before.height);
                EXPECT_EQ(result.at, Reference(before, spans[k], tols[k], bits).at);
                // The filter must change each channel, or matching the reference proves little.
                EXPECT_NE(result.at, before.at);
            }
            if (vi.IsYUVA() || vi.IsPlanarRGBA()) {
                // Alpha is read top row first in both frames and must come through unchanged.
                EXPECT_EQ(Read(*out, PLANAR_A, size, false).at, Read(*in, PLANAR_A, size, false).at);
            }
        }
    }
}

// Planar RGB (top row first) and packed RGB (bottom row first, B G R [A]) of
// the same picture come out as the same picture.
TEST_F(LaterTypesTest, PlanarRGBEqualsPackedRGBOfTheSamePicture) {
    struct Pair {
        int planar, packed, bits;
    };
    const Pair pairs[] = {{CS_RGBP, CS_BGR24, 8},
                          {CS_RGBAP, CS_BGR32, 8},
                          {VideoInfo::CS_RGBP16, CS_BGR48, 16},
                          {VideoInfo::CS_RGBAP16, CS_BGR64, 16}};
    // utol is left out, so it takes tol's 4.
    const Named named = {{"span", 5}, {"tol", 4}, {"uspan", 7}, {"vspan", 9}, {"vtol", 8}};
    for (const Pair& p : pairs) {
        SCOPED_TRACE(p.packed);
        const VideoInfo planarVi = Video(p.planar, 81, 75);
        const VideoInfo packedVi = Video(p.packed, 81, 75);
        const int size = planarVi.ComponentSize();
        const int samples = packedVi.NumComponents();
        const Source planar = MakeSource(planarVi, 1, 7);
        const PVideoFrame picture = planar.memory->Frames()[0];
        PVideoFrame packedFrame = env.NewVideoFrame(packedVi);
        const int order[4] = {PLANAR_B, PLANAR_G, PLANAR_R, PLANAR_A};
        // Packed RGB is stored bottom row first, so picture row y goes to stored row 74 - y. Each
        // pixel interleaves B, G, R and, when present, A. In BGR32, for example, the green of
        // pixel 2 sits at byte (2 × 4 + 1) × 1 = 9.
        for (int y = 0; y < 75; ++y) {
            BYTE* row = packedFrame->GetWritePtr() +
                        static_cast<std::ptrdiff_t>(74 - y) * packedFrame->GetPitch();
            for (int x = 0; x < 81; ++x)
                for (int c = 0; c < samples; ++c)
                    std::memcpy(row + (x * samples + c) * size,
                                picture->GetReadPtr(order[c]) +
                                    static_cast<std::ptrdiff_t>(y) * picture->GetPitch(order[c]) +
                                    x * size,
                                static_cast<std::size_t>(size));
        }
        auto* packedMemory = new MemoryClip(packedVi, {packedFrame});
        const PClip packed(packedMemory);
        // This drops the local reference, so the clip holds the only reference to the packed
        // frame.
        packedFrame = PVideoFrame();
        const PVideoFrame fromPlanar = Harnox(planar.clip, named)->GetFrame(0, &env);
        const PVideoFrame fromPacked = Harnox(packed, named)->GetFrame(0, &env);
        // The output must differ from the input, so equal outputs cannot come from two filters
        // that both did nothing.
        EXPECT_FALSE(SamePicture(planarVi, *fromPlanar, *picture));
        for (int c = 0; c < samples; ++c) {
            SCOPED_TRACE(c);
            for (int y = 0; y < 75; ++y) {
                const BYTE* packedRow =
                    fromPacked->GetReadPtr() + static_cast<std::ptrdiff_t>(74 - y) * fromPacked->GetPitch();
                const BYTE* planarRow = fromPlanar->GetReadPtr(order[c]) +
                                        static_cast<std::ptrdiff_t>(y) * fromPlanar->GetPitch(order[c]);
                for (int x = 0; x < 81; ++x)
                    ASSERT_EQ(std::memcmp(packedRow + (x * samples + c) * size, planarRow + x * size,
                                          static_cast<std::size_t>(size)),
                              0)
                        << "row " << y << " column " << x;
            }
        }
    }
}

// The checks look at the frame's size, never its layout or depth: every
// later type raises what YV12 of the same size raises.
TEST_F(LaterTypesTest, ChecksSayWhatTheyDoForYV12OfTheSameSize) {
    struct Call {
        int width, height;
        Named named;
    };
    const AVSValue no(false);
    // The message differs from call to call: 31 by 40 fails the size check, and 64 by 64 with the
    // defaults already fails span, since 64 / 8 = 8 < 9.
    const std::vector<Call> calls = {
        {31, 40, {}},
        {64, 64, {}},
        {64, 64, {{"span", 11}}},
        {64, 64, {{"tol", 11}}},
        {64, 64, {{"uspan", 4}}},
        {64, 64, {{"utol", 0}}},
        {64, 64, {{"vspan", 3}}},
        {64, 64, {{"vtol", 12}}},
        {64, 64, {{"ry", no}, {"gu", no}, {"bv", no}}},
    };
    // These types cover planar YUV, greyscale, alpha, the 9-bit flag, planar RGB, packed 16-bit
    // RGB and a generic 4:4:0.
    const int types[] = {CS_YV24, CS_YV16, CS_YV411, CS_Y8, VideoInfo::CS_YUV420P10,
                         VideoInfo::CS_Y16, VideoInfo::CS_YUVA422P12,
                         VideoInfo::CS_YUV444P10 | kOneBitFewer, CS_RGBP, VideoInfo::CS_RGBAP12,
                         CS_BGR48, CS_BGR64, VideoInfo::CS_GENERIC_YUV440};
    for (const Call& call : calls) {
        // YV12 at the same size and with the same arguments gives the message every other type
        // must match, including the empty string when nothing is raised.
        const std::string yv12 = HarnoxError(MakeSource(Video(CS_YV12, call.width, call.height), 1).clip, call.named);
        for (const int type : types) {
            SCOPED_TRACE(type);
            EXPECT_EQ(HarnoxError(MakeSource(Video(type, call.width, call.height), 1).clip, call.named),
                      yv12);
        }
    }
}

// Float samples are not taken.
TEST_F(LaterTypesTest, FloatSamplesAreRefusedAsAnUnsupportedFormat) {
    // A 32-bit sample family, refused before any size or argument check.
    const VideoInfo vi = Video(VideoInfo::CS_GENERIC_YUV444 | VideoInfo::CS_Sample_Bits_32, 64, 64);
    auto* memory = new MemoryClip(vi, {});
    EXPECT_EQ(HarnoxError(PClip(memory)), std::string(kPixelTypeMessage));
}

}  // namespace
}  // namespace test
}  // namespace harnox
