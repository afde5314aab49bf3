// A deliberately naive model of the selective mean: every window is summed
// afresh, lines and channels are plain matrices. Tests compare the real
// passes, with their steps and pitches, against it.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

namespace harnox::test {

using Line = std::vector<std::uint8_t>;

inline Line ModelLine(const Line& s, int span, int tol) {
    const int length = static_cast<int>(s.size());
    const int h = span / 2;
    Line d = s;
    for (int c = h; c <= length - h - 2; ++c) {
        int sum = 0;
        for (int k = c - h; k <= c + h; ++k) sum += s[k];
        if (std::abs(sum - span * s[c]) <= span * tol) d[c] = static_cast<std::uint8_t>(sum / span);
    }
    return d;
}

// rows x cols samples, row after row.
struct Matrix {
    int rows = 0;
    int cols = 0;
    std::vector<std::uint8_t> at;
    std::uint8_t& operator()(int i, int j) { return at[static_cast<std::size_t>(i) * cols + j]; }
    std::uint8_t operator()(int i, int j) const { return at[static_cast<std::size_t>(i) * cols + j]; }
    bool operator==(const Matrix& o) const { return rows == o.rows && cols == o.cols && at == o.at; }
    bool operator!=(const Matrix& o) const { return !(*this == o); }
};

inline Matrix MakeMatrix(int rows, int cols) {
    return Matrix{rows, cols, std::vector<std::uint8_t>(static_cast<std::size_t>(rows) * cols)};
}

inline Matrix ModelColumns(const Matrix& m, int span, int tol) {
    Matrix out = m;
    for (int j = 0; j < m.cols; ++j) {
        Line col(m.rows);
        for (int i = 0; i < m.rows; ++i) col[i] = m(i, j);
        col = ModelLine(col, span, tol);
        for (int i = 0; i < m.rows; ++i) out(i, j) = col[i];
    }
    return out;
}

inline Matrix ModelRows(const Matrix& m, int span, int tol) {
    Matrix out = m;
    for (int i = 0; i < m.rows; ++i) {
        Line row(m.at.begin() + static_cast<std::ptrdiff_t>(i) * m.cols,
                 m.at.begin() + static_cast<std::ptrdiff_t>(i + 1) * m.cols);
        row = ModelLine(row, span, tol);
        for (int j = 0; j < m.cols; ++j) out(i, j) = row[j];
    }
    return out;
}

// The channel filter: columns first, then the rows of that result.
inline Matrix ModelChannel(const Matrix& m, int span, int tol) {
    return ModelRows(ModelColumns(m, span, tol), span, tol);
}

// Content that exercises both outcomes of the tolerance test: a smooth ramp
// with small noise (mostly replaced) mixed with occasional large spikes (kept).
inline void FillMixed(std::vector<std::uint8_t>& bytes, std::mt19937& rng) {
    std::uniform_int_distribution<int> noise(-2, 2), pick(0, 15), any(0, 255);
    int base = any(rng);
    for (std::size_t k = 0; k < bytes.size(); ++k) {
        if (k % 64 == 0) base = any(rng) / 2 + 64;
        const int v = pick(rng) == 0 ? any(rng) : base + noise(rng);
        bytes[k] = static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

}  // namespace harnox::test

#include <ostream>

#include "core/filter_lines.h"

namespace harnox {
// Names the kernel in parameterised test output.
inline void PrintTo(const LineKernel& kernel, std::ostream* os) { *os << kernel.name; }
}  // namespace harnox
