// The byte-layout conversions: the plain loops on small literal cases, and
// every vector table against the plain loops, byte for byte, on randomised
// geometries. Buffers hold exactly their rows (padding between them
// included), so a stray access beyond them trips the sanitizers, and they are
// compared whole, so a byte written outside the pixels shows up.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/conversions.h"

namespace harnox {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ConversionsReferenceTest, PackAndUnpackYuy2) {
    const Bytes y = {1, 2, 3, 4}, u = {5, 6}, v = {7, 8};
    const Bytes packed = {1, 5, 2, 7, 3, 6, 4, 8};
    Bytes out(8, 0);
    // One row of four pixels. The luma pitch is 4, the shared chroma pitch is 2 (half width), and
    // the destination pitch is 8, two bytes per pixel. The expected bytes put each pixel pair as
    // Y, U, Y, V: 1 5 2 7, then 3 6 4 8.
    PackYuy2Reference(y.data(), 4, u.data(), v.data(), 2, out.data(), 8, 4, 1);
    EXPECT_EQ(out, packed);
    Bytes y2(4, 0), u2(2, 0), v2(2, 0);
    // Unpacking the packed row must give back the three planes exactly, so the two plain loops
    // invert each other on this case.
    UnpackYuy2Reference(packed.data(), 8, y2.data(), 4, u2.data(), v2.data(), 2, 4, 1);
    EXPECT_EQ(y2, y);
    EXPECT_EQ(u2, u);
    EXPECT_EQ(v2, v);
}

TEST(ConversionsReferenceTest, SwapRedBlue) {
    Bytes rgb = {1, 2, 3, 4, 5, 6};
    // In place with 3 bytes per pixel: the first and third byte of each pixel trade places and the
    // middle byte stays, so 1 2 3 becomes 3 2 1.
    SwapRedBlueReference(rgb.data(), 6, rgb.data(), 6, 3, 2, 1);
    EXPECT_EQ(rgb, (Bytes{3, 2, 1, 6, 5, 4}));
    const Bytes rgba = {1, 2, 3, 4};
    Bytes out(4, 0);
    // With 4 bytes per pixel the fourth byte (4) is carried over unchanged, and the source is not
    // the destination.
    SwapRedBlueReference(rgba.data(), 4, out.data(), 4, 4, 1, 1);
    EXPECT_EQ(out, (Bytes{3, 2, 1, 4}));
}

TEST(ConversionsReferenceTest, SplitAndMergeRgb) {
    const Bytes rgb = {1, 2, 3, 4, 5, 6};
    const Bytes rgba = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const Bytes& pixels : {rgb, rgba}) {
        // Both inputs hold two pixels, so halving the size gives the bytes per pixel: 6 / 2 = 3
        // and 8 / 2 = 4.
        const std::int32_t bpp = static_cast<std::int32_t>(pixels.size()) / 2;
        Bytes planes(6, 0);
        // The three planes sit 2 bytes apart in one buffer, one 2-sample row each, at plane pitch
        // 6. Source pitch 8 is harmless at height 1.
        SplitRgbReference(pixels.data(), 8, bpp, planes.data(), planes.data() + 2,
                          planes.data() + 4, 6, 2, 1);
        // With 4 bytes per pixel the fourth bytes 4 and 8 are dropped, so the planes take 1 5, 2
        // 6, 3 7.
        EXPECT_EQ(planes, bpp == 3 ? (Bytes{1, 4, 2, 5, 3, 6}) : (Bytes{1, 5, 2, 6, 3, 7}));
    }
    const Bytes planes = {1, 4, 2, 5, 3, 6};
    Bytes out(6, 0);
    // With 3 bytes per pixel a null fourth-byte pointer and zero pitch are passed.
    MergeRgbReference(planes.data(), planes.data() + 2, planes.data() + 4, 6, nullptr, 0,
                      out.data(), 6, 3, 2, 1);
    EXPECT_EQ(out, rgb);
    const Bytes fourth = {0, 0, 0, 9, 0, 0, 0, 10};
    Bytes out32(8, 0);
    // The fourth-byte rows share the destination's layout. Bytes 9 and 10 sit at offsets 3 and 7,
    // each pixel's fourth position.
    MergeRgbReference(planes.data(), planes.data() + 2, planes.data() + 4, 6, fourth.data(), 8,
                      out32.data(), 8, 4, 2, 1);
    EXPECT_EQ(out32, (Bytes{1, 2, 3, 9, 4, 5, 6, 10}));
}

// rows rows of rowBytes bytes at a pitch padding bytes longer, upside down
// (negative pitch, row 0 last in memory) when asked; random bytes throughout.
struct Rows {
    // Exactly the rows' span. The last row has no trailing padding, so any access past it leaves
    // the vector.
    Bytes bytes;
    // first is the offset of row 0. It is nonzero only when upside down.
    std::ptrdiff_t pitch, first = 0;

    // The size is pitch * (rows - 1) + rowBytes. For example, 6-byte rows, padding 2 and 3 rows
    // give 8 * 2 + 6 = 22 bytes. Zero rows give an empty buffer.
    Rows(std::ptrdiff_t rowBytes, std::int32_t rows, std::ptrdiff_t padding, bool upsideDown,
         std::mt19937& rng)
        : bytes(rows > 0 ? static_cast<std::size_t>((rowBytes + padding) * (rows - 1) + rowBytes) : 0),
          pitch(rowBytes + padding) {
        // Random fill makes padding and untouched bytes arbitrary, so a stray write seldom lands
        // on an equal byte.
        for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(rng());
        if (upsideDown && rows > 0) {
            // Upside down, with the 22-byte example: row 0 starts at 16 and the pitch becomes -8,
            // so row 2 starts at 0.
            first = pitch * (rows - 1);
            pitch = -pitch;
        }
    }
    std::uint8_t* Row0() { return bytes.data() + first; }
};

// Both bounds are inclusive.
std::int32_t Pick(std::mt19937& rng, std::int32_t low, std::int32_t high) {
    return std::uniform_int_distribution<std::int32_t>(low, high)(rng);
}

// Widths around every block length, and a 1080p row.
std::int32_t Width(std::mt19937& rng, std::uint32_t i) {
    // Every tenth case takes a width within 3 of 1920.
    if (i % 10 == 9) return 1920 + Pick(rng, -3, 3);
    // Zero is possible, which checks that empty rows write nothing.
    return Pick(rng, 0, 400);
}

struct Layout {
    std::int32_t width, height;
    std::ptrdiff_t padding;
    bool upsideDown;
};

Layout RandomLayout(std::mt19937& rng, std::uint32_t i) {
    // A braced list evaluates left to right, so the draws always come in this order and a seed
    // reproduces its layouts.
    return {Width(rng, i), Pick(rng, 1, 4), Pick(rng, 0, 70), rng() % 2 == 0};
}

std::string Describe(const Layout& l, std::uint32_t i) {
    return "case " + std::to_string(i) + ": width " + std::to_string(l.width) + " height " +
           std::to_string(l.height) + " padding " + std::to_string(l.padding) +
           (l.upsideDown ? " upside down" : "");
}

class ConversionsDiffTest : public ::testing::TestWithParam<Conversions> {
protected:
    // Finds the table by its packYuy2 pointer among those this CPU supports. If none matches, the
    // whole test is skipped.
    void SetUp() override {
        for (const Conversions& supported : SupportedConversions())
            if (supported.packYuy2 == GetParam().packYuy2) return;
        GTEST_SKIP() << "this CPU cannot run the " << GetParam().name << " conversions";
    }
};

TEST_P(ConversionsDiffTest, PackYuy2) {
    // A fixed seed makes a reported case number reproducible.
    std::mt19937 rng(311);
    for (std::uint32_t i = 0; i < 200; ++i) {
        const Layout l = RandomLayout(rng, i);
        Rows y(l.width, l.height, l.padding, l.upsideDown, rng);
        // Chroma rows are half the width and half the padding, rounded down, so a width of 5 gives
        // 2 chroma samples. They also run opposite to the luma orientation.
        Rows u(l.width / 2, l.height, l.padding / 2, !l.upsideDown, rng);
        // Copying u gives v the same pitch and orientation, which the single chroma pitch
        // requires. The refill then makes its bytes differ from u.
        Rows v = u;
        for (std::uint8_t& b : v.bytes) b = static_cast<std::uint8_t>(rng());
        // Two bytes per pixel, with its own padding and orientation.
        Rows expected(2 * std::ptrdiff_t{l.width}, l.height, Pick(rng, 0, 40), rng() % 2 == 0, rng);
        // Both destinations start byte for byte equal. Any difference afterwards comes from what
        // the two calls wrote.
        Rows actual = expected;
        PackYuy2Reference(y.Row0(), y.pitch, u.Row0(), v.Row0(), u.pitch, expected.Row0(),
                          expected.pitch, l.width, l.height);
        GetParam().packYuy2(y.Row0(), y.pitch, u.Row0(), v.Row0(), u.pitch, actual.Row0(),
                            actual.pitch, l.width, l.height);
        ASSERT_EQ(actual.bytes, expected.bytes) << GetParam().name << " " << Describe(l, i);
    }
}

TEST_P(ConversionsDiffTest, UnpackYuy2) {
    std::mt19937 rng(312);
    for (std::uint32_t i = 0; i < 200; ++i) {
        const Layout l = RandomLayout(rng, i);
        Rows src(2 * std::ptrdiff_t{l.width}, l.height, l.padding, l.upsideDown, rng);
        const bool planesUpsideDown = rng() % 2 == 0;
        // One padding and one orientation for all three planes, because U and V share one pitch.
        const std::ptrdiff_t padding = Pick(rng, 0, 40);
        Rows y(l.width, l.height, padding, planesUpsideDown, rng);
        Rows u(l.width / 2, l.height, padding / 2, planesUpsideDown, rng);
        Rows v(l.width / 2, l.height, padding / 2, planesUpsideDown, rng);
        // The copies must be taken before the reference call overwrites the originals.
        Rows yActual = y, uActual = u, vActual = v;
        UnpackYuy2Reference(src.Row0(), src.pitch, y.Row0(), y.pitch, u.Row0(), v.Row0(), u.pitch,
                            l.width, l.height);
        GetParam().unpackYuy2(src.Row0(), src.pitch, yActual.Row0(), yActual.pitch,
                              uActual.Row0(), vActual.Row0(), uActual.pitch, l.width, l.height);
        ASSERT_EQ(yActual.bytes, y.bytes) << GetParam().name << " Y, " << Describe(l, i);
        ASSERT_EQ(uActual.bytes, u.bytes) << GetParam().name << " U, " << Describe(l, i);
        ASSERT_EQ(vActual.bytes, v.bytes) << GetParam().name << " V, " << Describe(l, i);
    }
}

// From one frame into another, turned over or not, and in place.
TEST_P(ConversionsDiffTest, SwapRedBlue) {
    std::mt19937 rng(313);
    for (std::uint32_t i = 0; i < 300; ++i) {
        const Layout l = RandomLayout(rng, i);
        // Odd cases use 4 bytes per pixel and even cases use 3.
        const std::int32_t bpp = (i & 1) ? 4 : 3;
        const std::ptrdiff_t rowBytes = std::ptrdiff_t{l.width} * bpp;
        Rows src(rowBytes, l.height, l.padding, l.upsideDown, rng);
        Rows expected(rowBytes, l.height, Pick(rng, 0, 40), rng() % 2 == 0, rng);
        Rows actual = expected;
        SwapRedBlueReference(src.Row0(), src.pitch, expected.Row0(), expected.pitch, bpp, l.width,
                             l.height);
        GetParam().swapRedBlue(src.Row0(), src.pitch, actual.Row0(), actual.pitch, bpp, l.width,
                               l.height);
        ASSERT_EQ(actual.bytes, expected.bytes) << GetParam().name << " " << bpp << " bytes, "
                                                << Describe(l, i);
        // Copied before the next line overwrites src in place, so both in-place runs start from
        // the same bytes.
        Rows inPlace = src;
        SwapRedBlueReference(src.Row0(), src.pitch, src.Row0(), src.pitch, bpp, l.width, l.height);
        GetParam().swapRedBlue(inPlace.Row0(), inPlace.pitch, inPlace.Row0(), inPlace.pitch, bpp,
                               l.width, l.height);
        ASSERT_EQ(inPlace.bytes, src.bytes) << GetParam().name << " " << bpp
                                            << " bytes in place, " << Describe(l, i);
    }
}

// Three planes of width bytes per row at one pitch, as the RGB conversions
// take them.
struct Planes {
    // Built in declaration order from the same arguments, so the three planes always share one
    // pitch.
    Rows first, second, third;
    Planes(std::int32_t width, std::int32_t height, std::ptrdiff_t padding, bool upsideDown,
           std::mt19937& rng)
        : first(width, height, padding, upsideDown, rng),
          second(width, height, padding, upsideDown, rng),
          third(width, height, padding, upsideDown, rng) {}
};

// 3 and 4 bytes per pixel, from frames turned over or not.
TEST_P(ConversionsDiffTest, SplitRgb) {
    std::mt19937 rng(315);
    for (std::uint32_t i = 0; i < 300; ++i) {
        const Layout l = RandomLayout(rng, i);
        const std::int32_t bpp = (i & 1) ? 4 : 3;
        Rows src(std::ptrdiff_t{l.width} * bpp, l.height, l.padding, l.upsideDown, rng);
        // The planes get a padding and orientation apart from the source.
        Planes expected(l.width, l.height, Pick(rng, 0, 40), rng() % 2 == 0, rng);
        Planes actual = expected;
        // Only the first plane's pitch is passed; it holds for all three.
        SplitRgbReference(src.Row0(), src.pitch, bpp, expected.first.Row0(),
                          expected.second.Row0(), expected.third.Row0(), expected.first.pitch,
                          l.width, l.height);
        GetParam().splitRgb(src.Row0(), src.pitch, bpp, actual.first.Row0(), actual.second.Row0(),
                            actual.third.Row0(), actual.first.pitch, l.width, l.height);
        const std::string what = std::string(GetParam().name) + " " + std::to_string(bpp) +
                                 " bytes, " + Describe(l, i);
        ASSERT_EQ(actual.first.bytes, expected.first.bytes) << what;
        ASSERT_EQ(actual.second.bytes, expected.second.bytes) << what;
        ASSERT_EQ(actual.third.bytes, expected.third.bytes) << what;
    }
}

// The fourth bytes come from rows of their own layout; with 3 bytes per
// pixel there are none, and nothing is read through the null pointer.
TEST_P(ConversionsDiffTest, MergeRgb) {
    std::mt19937 rng(316);
    for (std::uint32_t i = 0; i < 300; ++i) {
        const Layout l = RandomLayout(rng, i);
        const std::int32_t bpp = (i & 1) ? 4 : 3;
        const std::ptrdiff_t rowBytes = std::ptrdiff_t{l.width} * bpp;
        Planes planes(l.width, l.height, l.padding, l.upsideDown, rng);
        // Full pixel rows, like a destination frame. They are built at 3 bytes per pixel too, so
        // the random sequence and the pitch argument stay the same.
        Rows fourth(rowBytes, l.height, Pick(rng, 0, 40), rng() % 2 == 0, rng);
        // At 3 bytes per pixel the pointer is null while fourth.pitch is still passed.
        const std::uint8_t* fourthRow0 = bpp == 4 ? fourth.Row0() : nullptr;
        Rows expected(rowBytes, l.height, Pick(rng, 0, 40), rng() % 2 == 0, rng);
        Rows actual = expected;
        MergeRgbReference(planes.first.Row0(), planes.second.Row0(), planes.third.Row0(),
                          planes.first.pitch, fourthRow0, fourth.pitch, expected.Row0(),
                          expected.pitch, bpp, l.width, l.height);
        GetParam().mergeRgb(planes.first.Row0(), planes.second.Row0(), planes.third.Row0(),
                            planes.first.pitch, fourthRow0, fourth.pitch, actual.Row0(),
                            actual.pitch, bpp, l.width, l.height);
        ASSERT_EQ(actual.bytes, expected.bytes) << GetParam().name << " " << bpp << " bytes, "
                                                << Describe(l, i);
    }
}

// Every table built in but the plain loops, whether or not this CPU runs it:
// a test of one it cannot run reports itself skipped, by name.
std::vector<Conversions> FastConversions() {
    // The first built table is taken to be the plain loops, which every other table is checked
    // against.
    const std::vector<Conversions> all = BuiltConversions();
    return std::vector<Conversions>(all.begin() + 1, all.end());
}

INSTANTIATE_TEST_SUITE_P(Tables, ConversionsDiffTest, ::testing::ValuesIn(FastConversions()),
                         [](const ::testing::TestParamInfo<Conversions>& info) {
                             // Each instance is named after its table, so a skip or failure names
                             // it.
                             return std::string(info.param.name);
                         });
// Lets a build with no table beyond the plain loops pass with no instances.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(ConversionsDiffTest);

}  // namespace
}  // namespace harnox
