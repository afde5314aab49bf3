/*
 * Times FilterChannel on one uint8 plane for the benchmark. TimeFilterChannel checks that the two
 * shapes match and describes the plane as a single channel whose rows lie back to back. It picks
 * the kernel once, then releases the GIL and times each run with steady_clock. DefineKernelTiming
 * registers it as _time_filter_channel.
 */
#include "python/kernel_timing.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "core/filter_channel.h"

namespace py = pybind11;

namespace harnox::python {
namespace {

using Plane = py::array_t<std::uint8_t, py::array::c_style>;

std::vector<double> TimeFilterChannel(const Plane& plane, Plane out, std::int32_t span,
                                      std::int32_t tol, int runs) {
    if (plane.ndim() != 2 || out.ndim() != 2 || plane.shape(0) != out.shape(0) ||
        plane.shape(1) != out.shape(1))
        throw py::value_error("plane and out must be H x W arrays of one shape");
    const auto height = static_cast<std::int32_t>(plane.shape(0));
    const auto width = static_cast<std::int32_t>(plane.shape(1));
    // The scratch is allocated before the loop, so its allocation is left out of every timing.
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(width) * height);
    // Both pitches equal the width because a C-contiguous H x W array has no padding between rows;
    // a step of 1 makes the single channel adjacent samples.
    const ChannelGeometry channel{plane.data(), width, out.mutable_data(), width, 1, width, height};
    const FilterLinesFn kernel = BestKernel();
    std::vector<double> seconds;
    // The GIL is dropped only after every Python object has been read; the loop touches raw
    // pointers alone. If runs is 0 or negative, the result is an empty list.
    py::gil_scoped_release release;
    for (int run = 0; run < runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        FilterChannel(scratch.data(), channel, {span, tol}, kernel);
        seconds.push_back(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return seconds;
}

}  // namespace

void DefineKernelTiming(py::module_& m) {
    // With noconvert, out must already be a C-contiguous uint8 array, so the passes write into the
    // caller's array and not into a converted copy; plane may still be converted.
    m.def("_time_filter_channel", &TimeFilterChannel, py::arg("plane"), py::arg("out").noconvert(),
          py::arg("span"), py::arg("tol"), py::arg("runs"));
}

}  // namespace harnox::python
