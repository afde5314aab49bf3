// The filter as a Python module over NumPy arrays: harnox.filter for one
// plane or interleaved channels, harnox.filter_planes for planes of their
// own sizes. Arguments, defaults and checks are the module's, from
// core/filter_parameters.h.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/filter_parameters.h"
#include "python/array_layout.h"
#include "python/call_arguments.h"
#include "python/channel_work.h"
#include "python/docstrings.h"
#include "python/kernel_timing.h"

#ifndef HARNOX_VERSION
#define HARNOX_VERSION "unknown"
#endif

namespace py = pybind11;

namespace harnox::python {
namespace {

// The arrays of one call once checked: sources to read, and destinations of
// the same shapes to write (the arrays the call returns).
struct CallArrays {
    std::vector<py::array> sources;
    std::vector<py::array> destinations;
};

template <typename Sample>
LineKernelOf<Sample> KernelFor(KernelChoice choice);

template <>
LineKernelOf<std::uint8_t> KernelFor(KernelChoice choice) {
    return choice == KernelChoice::Reference ? FilterLinesReference : BestKernel();
}

template <>
LineKernelOf<std::uint16_t> KernelFor(KernelChoice choice) {
    return choice == KernelChoice::Reference ? FilterWideLinesReference : BestWideKernel();
}

// The work for array n of the call: channel c < 3 of an interleaved array,
// or plane c < 3 of a list, under the settings of channel c; a fourth one is
// copied.
template <typename Sample>
void AddWork(std::vector<ChannelWork<Sample>>& work, const CallArrays& arrays, std::size_t n,
             int firstChannel, const CallSettings& call) {
    const py::array& src = arrays.sources[n];
    py::array dst = arrays.destinations[n];  // a new handle: the data is written
    const ArrayLayout in = LayoutOf(src), out = LayoutOf(dst);
    for (std::int32_t c = 0; c < in.channels; ++c) {
        const ChannelSetting setting = SettingOf(call, firstChannel + c);
        work.push_back({{static_cast<const Sample*>(src.data()) + c, in.pitch,
                         static_cast<Sample*>(dst.mutable_data()) + c, out.pitch, in.channels,
                         in.width, in.height},
                        setting.window,
                        setting.filtered});
    }
}

template <typename Sample>
void Run(const CallArrays& arrays, bool interleaved, const CallSettings& call) {
    std::vector<ChannelWork<Sample>> work;
    for (std::size_t n = 0; n < arrays.sources.size(); ++n)
        AddWork(work, arrays, n, interleaved ? 0 : static_cast<int>(n), call);
    const LineKernelOf<Sample> kernel = KernelFor<Sample>(call.kernel);
    py::gil_scoped_release release;
    RunChannelWork(work, call.threads, kernel);
}

// A source that a destination would overwrite before it is read is read from
// a copy instead; so is one whose pixels are not side by side.
void PrepareSources(CallArrays& arrays) {
    for (std::size_t n = 0; n < arrays.sources.size(); ++n) {
        py::array& src = arrays.sources[n];
        bool copy = !RowsAreContiguous(src);
        for (std::size_t k = 0; k < arrays.destinations.size() && !copy; ++k) {
            const py::array& dst = arrays.destinations[k];
            copy = Overlaps(src, dst) && !(k == n && SameSamples(src, dst));
        }
        if (copy) src = py::array::ensure(src.attr("copy")());
    }
}

void RunChecked(CallArrays& arrays, bool interleaved, const CallSettings& call) {
    PrepareSources(arrays);
    if (call.wide)
        Run<std::uint16_t>(arrays, interleaved, call);
    else
        Run<std::uint8_t>(arrays, interleaved, call);
}

py::object Filter(KernelChoice kernel, py::object array, const GivenArguments& given,
                  py::object out) {
    const py::array src = CheckedArray(array, "array");
    const CallSettings call = CheckedSettings(src, given, kernel);
    CallArrays arrays{{src}, {DestinationFor(src, out, "out")}};
    RunChecked(arrays, true, call);
    return arrays.destinations[0];
}

py::object FilterPlanes(KernelChoice kernel, py::object planes, const GivenArguments& given,
                        py::object out) {
    CallArrays arrays{CheckedPlanes(planes), {}};
    const CallSettings call = CheckedSettings(arrays.sources[0], given, kernel);
    arrays.destinations = DestinationPlanesFor(arrays.sources, out);
    RunChecked(arrays, false, call);
    return py::tuple(py::cast(arrays.destinations));
}

using Entry = py::object (*)(KernelChoice, py::object, const GivenArguments&, py::object);

// filter and filter_planes with the best kernels, or with the plain
// reference, which the tests hold the module's results against: the keyword
// arguments as Python passes them, gathered for run.
template <Entry run, KernelChoice kernel>
py::object WithArguments(py::object first, std::int32_t span, std::int32_t tol,
                         std::optional<std::int32_t> uspan, std::optional<std::int32_t> utol,
                         std::optional<std::int32_t> vspan, std::optional<std::int32_t> vtol,
                         bool ry, bool gu, bool bv, std::optional<int> bits, py::object out,
                         std::optional<int> threads) {
    return run(kernel, first, {{span, tol, uspan, utol, vspan, vtol, ry, gu, bv}, bits, threads}, out);
}

template <typename Function>
void DefineFilter(py::module_& m, const char* name, Function function, const char* first,
                  const char* doc) {
    m.def(name, function, doc, py::arg(first), py::arg("span") = DefaultNumber("span"),
          py::arg("tol") = DefaultNumber("tol"), py::arg("uspan") = py::none(),
          py::arg("utol") = py::none(), py::arg("vspan") = py::none(),
          py::arg("vtol") = py::none(), py::arg("ry").noconvert() = DefaultSwitch("ry"),
          py::arg("gu").noconvert() = DefaultSwitch("gu"),
          py::arg("bv").noconvert() = DefaultSwitch("bv"), py::arg("bits") = py::none(),
          py::arg("out") = py::none(), py::arg("threads") = py::none());
}

}  // namespace
}  // namespace harnox::python

PYBIND11_MODULE(_harnox, m) {
    using namespace harnox::python;
    m.doc() = kModuleDoc;
    m.attr("__version__") = HARNOX_VERSION;
    DefineFilter(m, "filter", &WithArguments<Filter, KernelChoice::Best>, "array", kFilterDoc);
    DefineFilter(m, "filter_planes", &WithArguments<FilterPlanes, KernelChoice::Best>, "planes",
                 kFilterPlanesDoc);
    DefineFilter(m, "_reference_filter", &WithArguments<Filter, KernelChoice::Reference>, "array",
                 "filter with the plain reference line pass");
    DefineFilter(m, "_reference_filter_planes", &WithArguments<FilterPlanes, KernelChoice::Reference>,
                 "planes", "filter_planes with the plain reference line pass");
    DefineKernelTiming(m);
}
