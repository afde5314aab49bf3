// What the filter needs to know of a NumPy array: where its samples lie, in
// the units a channel geometry counts, and which memory it spans.
#pragma once

#include <pybind11/numpy.h>

#include <cstdint>

namespace harnox::python {

// An array of H x W or H x W x C samples whose pixels lie side by side in
// each row: sample (i, j, c) at data + i * pitch + j * channels + c, in
// samples.
struct ArrayLayout {
    std::int32_t height;
    std::int32_t width;
    std::int32_t channels;  // 1 for an H x W array
    std::int32_t pitch;
};

// Raises ValueError, naming the array by what, unless every stride is a
// whole number of samples, the data lies at a whole sample's address and
// every side and row stride, counted in samples, fits 32 bits.
void CheckWholeSamples(const pybind11::array& array, const char* what);

// Whether the pixels of each row lie side by side (the rows may lie at any
// distance, backwards too).
bool RowsAreContiguous(const pybind11::array& array);

// The layout of an array that passes both of the above.
ArrayLayout LayoutOf(const pybind11::array& array);

// Whether two arrays share a byte; the very same samples (the same data and
// strides) count apart, as they are read and written in step.
bool Overlaps(const pybind11::array& a, const pybind11::array& b);
bool SameSamples(const pybind11::array& a, const pybind11::array& b);

}  // namespace harnox::python
