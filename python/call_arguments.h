// The arguments of a call from Python, checked in the module's order and
// with the module's messages, and the arrays it reads and writes.
#pragma once

#include <pybind11/numpy.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "core/filter_lines.h"
#include "core/filter_parameters.h"

namespace harnox::python {

enum class KernelChoice { Best, Reference };

// The filter's parameters as a call gives them, in the order of the Python
// signature; the followers (uspan, utol, vspan, vtol) may be left out.
struct ParameterValues {
    std::int32_t span, tol;
    std::optional<std::int32_t> uspan, utol, vspan, vtol;
    bool ry, gu, bv;
};

struct GivenArguments {
    ParameterValues parameters;
    std::optional<int> bits;
    std::optional<int> threads;
};

// A call's checked settings.
struct CallSettings {
    Settings settings;
    bool wide;  // uint16 samples
    std::int32_t bits;
    int threads;
    KernelChoice kernel;
};

struct ChannelSetting {
    bool filtered;
    LineWindow window;
};

// The setting of channel (or plane) c: the first three take the parameters
// of their channel in the table, a fourth is never filtered.
ChannelSetting SettingOf(const CallSettings& call, int c);

// The default of a parameter that follows no other, from the table.
std::int32_t DefaultNumber(const char* name);
bool DefaultSwitch(const char* name);

// array as harnox.filter takes it: a NumPy array of uint8 or uint16
// samples, H x W or H x W x C with C 3 or 4 (TypeError or ValueError else).
pybind11::array CheckedArray(const pybind11::object& array, const char* what);

// planes as harnox.filter_planes takes them: a sequence of one to four H x W
// arrays of the same sample type.
std::vector<pybind11::array> CheckedPlanes(const pybind11::object& planes);

// The settings of a call on frames of first's size (for planes, the first
// plane's); ValueError with the module's message when a check fails.
CallSettings CheckedSettings(const pybind11::array& first, const GivenArguments& given,
                             KernelChoice kernel);

// The array a call writes src's result to: out, once checked against src,
// or a new array when out is None.
pybind11::array DestinationFor(const pybind11::array& src, const pybind11::object& out,
                               const char* what);
std::vector<pybind11::array> DestinationPlanesFor(const std::vector<pybind11::array>& sources,
                                                  const pybind11::object& out);

}  // namespace harnox::python
