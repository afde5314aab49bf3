#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "core/filter_channel.h"
#include "line_model.h"

namespace harnox {
namespace {

using test::Matrix;

// A channel inside an interleaved buffer: sample (i, j) at i * pitch + j * step,
// every other byte a canary.
struct Interleaved {
    int rows, cols, step, pitch;
    std::vector<std::uint8_t> bytes;

    Interleaved(int rows_, int cols_, int step_, int padding, std::uint8_t fill)
        : rows(rows_), cols(cols_), step(step_), pitch(cols_ * step_ + padding),
          bytes(static_cast<std::size_t>(rows_) * pitch, fill) {}
    std::uint8_t& at(int i, int j) {
        return bytes[static_cast<std::size_t>(i) * pitch + static_cast<std::size_t>(j) * step];
    }
    void Put(const Matrix& m) {
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) at(i, j) = m(i, j);
    }
};

Matrix RandomMatrix(int rows, int cols, std::mt19937& rng) {
    Matrix m = test::MakeMatrix(rows, cols);
    test::FillMixed(m.at, rng);
    return m;
}

class FilterChannelTest : public ::testing::TestWithParam<LineKernel> {};

// The destination is the row pass over the column pass's result; only the
// channel's samples change, in any interleaving and with row padding.
TEST_P(FilterChannelTest, RowsOfTheColumnResultAndNothingElse) {
    std::mt19937 rng(42);
    struct Case { int rows, cols, step, padding, span, tol; };
    for (const Case& c : {Case{40, 40, 1, 0, 5, 2}, Case{41, 57, 1, 13, 7, 10},
                          Case{48, 45, 2, 6, 5, 3}, Case{40, 63, 3, 5, 7, 2},
                          Case{72, 40, 4, 3, 9, 4}, Case{53, 40, 4, 0, 5, 1}}) {
        const Matrix source = RandomMatrix(c.rows, c.cols, rng);
        Interleaved src(c.rows, c.cols, c.step, c.padding, 0x11);
        src.Put(source);
        Interleaved dst(c.rows, c.cols, c.step, c.padding + 2, 0xC3);
        Interleaved expected = dst;
        expected.Put(test::ModelChannel(source, c.span, c.tol));
        std::vector<std::uint8_t> scratch(static_cast<std::size_t>(c.rows) * c.cols);

        FilterChannel(
            scratch.data(),
            {src.bytes.data(), src.pitch, dst.bytes.data(), dst.pitch, c.step, c.cols, c.rows},
            {c.span, c.tol}, GetParam().filterLines);
        EXPECT_EQ(dst.bytes, expected.bytes) << c.rows << "x" << c.cols << " step " << c.step;
    }
}

// The fixture must tell "rows of the column result" from "rows of the source",
// and the four corner blocks, filtered by neither pass, equal the source.
TEST_P(FilterChannelTest, CornersEqualTheSourceAndRowsSeeTheColumnPass) {
    std::mt19937 rng(5);
    const int rows = 40, cols = 44, span = 7, tol = 6, h = span / 2;
    const Matrix source = RandomMatrix(rows, cols, rng);
    Matrix out = test::MakeMatrix(rows, cols);
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(rows) * cols);
    FilterChannel(scratch.data(), {source.at.data(), cols, out.at.data(), cols, 1, cols, rows},
                  {span, tol}, GetParam().filterLines);

    EXPECT_EQ(out, test::ModelChannel(source, span, tol));
    EXPECT_NE(out, test::ModelRows(source, span, tol));
    auto edge = [&](int k, int n) { return k < h || k >= n - h - 1; };
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j)
            if (edge(i, rows) && edge(j, cols)) {
                EXPECT_EQ(out(i, j), source(i, j)) << "corner sample " << i << "," << j;
            }
}

TEST_P(FilterChannelTest, FlatChannelUnchanged) {
    const int rows = 40, cols = 48;
    const std::vector<std::uint8_t> src(static_cast<std::size_t>(rows) * cols, 201);
    std::vector<std::uint8_t> dst(src.size(), 0), scratch(src.size());
    FilterChannel(scratch.data(), {src.data(), cols, dst.data(), cols, 1, cols, rows}, {5, 10},
                  GetParam().filterLines);
    EXPECT_EQ(dst, src);
}

// Strips of any height give what the two passes over the whole channel give:
// strips shorter than a window, strips that end inside the columns' head or
// tail, one strip for the whole channel, even spans and span 1, which every
// kernel hands to the plain pass.
TEST_P(FilterChannelTest, StripsOfAnyHeightEqualTheWholeChannel) {
    std::mt19937 rng(11);
    for (int round = 0; round < 60; ++round) {
        const int rows = 1 + static_cast<int>(rng() % 90);
        const int cols = 1 + static_cast<int>(rng() % 75);
        const int step = 1 + static_cast<int>(rng() % 4);
        const int spans[] = {1, 2, 3, 4, 5, 7, 9, 15, 31};
        const int span = spans[rng() % 9];
        const int tol = static_cast<int>(rng() % 12);
        const int h = span / 2;
        Interleaved src(rows, cols, step, static_cast<int>(rng() % 5), 0x11);
        src.Put(RandomMatrix(rows, cols, rng));
        Interleaved whole(rows, cols, step, 3, 0xC3);
        std::vector<std::uint8_t> scratch(static_cast<std::size_t>(rows) * cols);
        FilterLinesReference(
            {{scratch.data(), cols, 1}, {src.bytes.data(), src.pitch, step}, rows, cols},
            {span, tol});
        FilterLinesReference(
            {{whole.bytes.data(), step, whole.pitch}, {scratch.data(), 1, cols}, cols, rows},
            {span, tol});
        // In place, the source's own samples take the result.
        Interleaved wholeInPlace = src;
        for (int i = 0; i < rows; ++i)
            for (int j = 0; j < cols; ++j) wholeInPlace.at(i, j) = whole.at(i, j);
        for (int stripRows : {1, 2, 3, h + 1, span, span + 1, rows / 3, rows - 1, rows}) {
            Interleaved dst(rows, cols, step, 3, 0xC3);
            std::fill(scratch.begin(), scratch.end(), 0x5A);
            FilterChannelInStrips(
                scratch.data(),
                {src.bytes.data(), src.pitch, dst.bytes.data(), dst.pitch, step, cols, rows},
                {span, tol}, stripRows, GetParam().filterLines);
            ASSERT_EQ(dst.bytes, whole.bytes) << rows << "x" << cols << " step " << step << " span "
                                              << span << " tol " << tol << " strips of "
                                              << stripRows;
            Interleaved same = src;
            FilterChannelInStrips(
                scratch.data(),
                {same.bytes.data(), same.pitch, same.bytes.data(), same.pitch, step, cols, rows},
                {span, tol}, stripRows, GetParam().filterLines);
            ASSERT_EQ(same.bytes, wholeInPlace.bytes)
                << "in place, " << rows << "x" << cols << " step " << step << " span " << span
                << " strips of " << stripRows;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, FilterChannelTest, ::testing::ValuesIn(SupportedKernels()),
                         [](const ::testing::TestParamInfo<LineKernel>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
}  // namespace harnox
