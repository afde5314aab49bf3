// Display matrices as FFmpeg writes them, read as turns of the stored
// pictures: each expected turn is what a player shows for that matrix.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "cli/media/display_rotation.h"

namespace harnox {
namespace media {
namespace {

constexpr std::int32_t kOne = 1 << 16;  // 1.0 in the matrix's 16.16 numbers

// The upper left of the matrix: a shown point is (a x + c y, b x + d y) of
// the stored one.
struct Matrix {
    const char* name;
    std::int32_t a, b, c, d;
    PlaneOrientation expected;
};

void PrintTo(const Matrix& m, std::ostream* os) { *os << m.name; }

class DisplayMatrices : public ::testing::TestWithParam<Matrix> {};

TEST_P(DisplayMatrices, ReadAsTheTurnAPlayerShows) {
    const Matrix& m = GetParam();
    const std::array<std::int32_t, 9> matrix = {m.a, m.b, 0, m.c, m.d, 0, 0, 0, 1 << 30};
    const std::optional<PlaneOrientation> turn = OrientationOf(matrix.data());
    ASSERT_TRUE(turn);
    EXPECT_EQ(turn->transpose, m.expected.transpose);
    EXPECT_EQ(turn->flipX, m.expected.flipX);
    EXPECT_EQ(turn->flipY, m.expected.flipY);
}

// The first two are the matrices ffmpeg 5.1's rotate tag writes for 90 and
// 270, which its own player turns counterclockwise and clockwise.
INSTANTIATE_TEST_SUITE_P(
    Media, DisplayMatrices,
    ::testing::Values(Matrix{"TaggedNinety", 0, -kOne, kOne, 0, {true, true, false}},
                      Matrix{"TaggedTwoSeventy", 0, kOne, -kOne, 0, {true, false, true}},
                      Matrix{"Upright", kOne, 0, 0, kOne, {false, false, false}},
                      Matrix{"HalfTurn", -kOne, 0, 0, -kOne, {false, true, true}},
                      Matrix{"Mirrored", -kOne, 0, 0, kOne, {false, true, false}},
                      Matrix{"UpsideDown", kOne, 0, 0, -kOne, {false, false, true}},
                      Matrix{"Transposed", 0, kOne, kOne, 0, {true, false, false}}),
    [](const ::testing::TestParamInfo<Matrix>& info) { return info.param.name; });

TEST(DisplayMatrices, SlantedIsNoTurnByQuarters) {
    std::array<std::int32_t, 9> matrix{};
    av_display_rotation_set(matrix.data(), 45);
    EXPECT_FALSE(OrientationOf(matrix.data()));
}

TEST(DisplayMatrices, NoneIsUpright) {
    const std::optional<PlaneOrientation> turn = OrientationOf(nullptr);
    ASSERT_TRUE(turn);
    EXPECT_TRUE(turn->Identity());
}

}  // namespace
}  // namespace media
}  // namespace harnox
