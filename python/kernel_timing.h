// A timing of the C++ channel pass itself, for the benchmark that holds the
// module's cost against it.
#pragma once

#include <pybind11/pybind11.h>

namespace harnox::python {

// Defines _time_filter_channel(plane, out, span, tol, runs): the seconds of
// each of runs passes of FilterChannel with the best kernel from plane (a
// C-contiguous uint8 H x W array) to out, its scratch made once beforehand.
void DefineKernelTiming(pybind11::module_& m);

}  // namespace harnox::python
