// Turning a plane, on a literal 3x2 picture in every orientation: the
// expected planes are written out by hand, as the picture should look.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/plane_orientation.h"

namespace harnox {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 1 2 3
// 4 5 6
const Bytes kPicture = {1, 2, 3, 4, 5, 6};

struct Turn {
    const char* name;
    PlaneOrientation orientation;
    std::int32_t width;  // of the written plane
    Bytes expected;      // its rows, one after another
};

void PrintTo(const Turn& turn, std::ostream* os) { *os << turn.name; }

class OrientPlaneTest : public ::testing::TestWithParam<Turn> {};

TEST_P(OrientPlaneTest, MatchesTheTurnedPicture) {
    const Turn& turn = GetParam();
    Bytes out(6, 0);
    OrientPlane(kPicture.data(), 3, 3, 2, 1, turn.orientation, out.data(), turn.width);
    EXPECT_EQ(out, turn.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Literal, OrientPlaneTest,
    ::testing::Values(Turn{"AsStored", {false, false, false}, 3, {1, 2, 3, 4, 5, 6}},
                      Turn{"Clockwise", {true, false, true}, 2, {4, 1, 5, 2, 6, 3}},
                      Turn{"Counterclockwise", {true, true, false}, 2, {3, 6, 2, 5, 1, 4}},
                      Turn{"HalfTurn", {false, true, true}, 3, {6, 5, 4, 3, 2, 1}},
                      Turn{"Mirrored", {false, true, false}, 3, {3, 2, 1, 6, 5, 4}},
                      Turn{"UpsideDown", {false, false, true}, 3, {4, 5, 6, 1, 2, 3}},
                      Turn{"Transposed", {true, false, false}, 2, {1, 4, 2, 5, 3, 6}},
                      Turn{"ClockwiseMirrored", {true, true, true}, 2, {6, 3, 5, 2, 4, 1}}),
    [](const ::testing::TestParamInfo<Turn>& info) { return info.param.name; });

// Samples of several bytes move whole, and padding after each row is neither
// read as samples nor written.
TEST(OrientPlaneTest, WideSamplesAndPaddedRows) {
    // Two-byte samples a..f in the picture's places, rows 8 bytes apart.
    const Bytes src = {'a', 'A', 'b', 'B', 'c', 'C', 0, 0,
                       'd', 'D', 'e', 'E', 'f', 'F', 0, 0};
    Bytes out(3 * 6, 0xEE);  // rows of 4 bytes of samples and 2 of padding
    OrientPlane(src.data(), 8, 3, 2, 2, {true, false, true}, out.data(), 6);
    const Bytes expected = {'d', 'D', 'a', 'A', 0xEE, 0xEE,
                            'e', 'E', 'b', 'B', 0xEE, 0xEE,
                            'f', 'F', 'c', 'C', 0xEE, 0xEE};
    EXPECT_EQ(out, expected);
}

}  // namespace
}  // namespace harnox
