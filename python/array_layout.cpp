/*
 * Inspects NumPy arrays for the filter. Arrays are refused when their sides, strides or start
 * cannot be counted in whole samples within 32 bits. Other functions test whether each row's
 * pixels are packed, express an array in sample units, and find the byte range an array spans, so
 * that overlapping outputs can be told apart from identical ones.
 */
#include "python/array_layout.h"

#include <cstddef>
#include <limits>
#include <string>

namespace py = pybind11;

namespace harnox::python {
namespace {

constexpr py::ssize_t kMost32 = std::numeric_limits<std::int32_t>::max();

// The first and one past the last byte the array's samples take.
struct Extent {
    std::uintptr_t begin;
    std::uintptr_t end;
};

Extent ExtentOf(const py::array& a) {
    if (a.size() == 0) return {0, 0};
    const auto data = reinterpret_cast<std::uintptr_t>(a.data());
    // The range starts at one item, and each axis adds its furthest step to the high end, or to
    // the low end for a negative stride. For example, shape (2, 3) of 2-byte items with strides
    // (-6, 2) gives low -6 and high 2 + 4 = 6, so the bytes run from data - 6 to data + 6.
    std::ptrdiff_t low = 0, high = a.itemsize();
    for (py::ssize_t axis = 0; axis < a.ndim(); ++axis) {
        const std::ptrdiff_t reach = (a.shape(axis) - 1) * a.strides(axis);
        (reach < 0 ? low : high) += reach;
    }
    return {data + low, data + high};
}

}  // namespace

void CheckWholeSamples(const py::array& array, const char* what) {
    const py::ssize_t size = array.itemsize();
    for (py::ssize_t axis = 0; axis < array.ndim(); ++axis) {
        if (array.shape(axis) > kMost32)
            throw py::value_error(std::string("harnox: ") + what +
                                  " is too large: each side must be below 2**31 samples");
        // An axis of length 1 never uses its stride to reach a sample, so that stride is left
        // unchecked.
        if (array.shape(axis) > 1 && array.strides(axis) % size != 0)
            throw py::value_error(std::string("harnox: the strides of ") + what +
                                  " must be whole numbers of samples");
        const py::ssize_t step = array.strides(axis) / size;
        if (array.shape(axis) > 1 && (step > kMost32 || step < -kMost32))
            throw py::value_error(std::string("harnox: the strides of ") + what +
                                  " must be below 2**31 samples");
    }
    if (reinterpret_cast<std::uintptr_t>(array.data()) % static_cast<std::uintptr_t>(size) != 0)
        throw py::value_error(std::string("harnox: ") + what +
                              " must start at an address aligned to its samples");
}

bool RowsAreContiguous(const py::array& array) {
    py::ssize_t expected = array.itemsize();
    for (py::ssize_t axis = array.ndim() - 1; axis >= 1; --axis) {
        // Walks inward from the last axis, and each stride must equal the bytes of one step of the
        // axes inside it. For example, uint16 of shape (h, w, 3) needs 2 on axis 2 and 6 on axis
        // 1, while axis 0 is free.
        if (array.shape(axis) > 1 && array.strides(axis) != expected) return false;
        expected *= array.shape(axis);
    }
    return true;
}

ArrayLayout LayoutOf(const py::array& array) {
    const auto side = [&](py::ssize_t axis) { return static_cast<std::int32_t>(array.shape(axis)); };
    const std::int32_t pitch =
        array.shape(0) > 1 ? static_cast<std::int32_t>(array.strides(0) / array.itemsize()) : 0;
    return {side(0), side(1), array.ndim() == 3 ? side(2) : 1, pitch};
}

bool Overlaps(const py::array& a, const py::array& b) {
    const Extent x = ExtentOf(a), y = ExtentOf(b);
    // The ranges are half-open, so arrays that only touch end to start do not overlap.
    return x.begin < y.end && y.begin < x.end;
}

bool SameSamples(const py::array& a, const py::array& b) {
    if (a.data() != b.data() || a.ndim() != b.ndim()) return false;
    for (py::ssize_t axis = 0; axis < a.ndim(); ++axis)
        if (a.shape(axis) != b.shape(axis) ||
            (a.shape(axis) > 1 && a.strides(axis) != b.strides(axis)))
            return false;
    return true;
}

}  // namespace harnox::python
