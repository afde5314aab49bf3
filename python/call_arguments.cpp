/*
 * Checks the arguments of the Python entry points, raising TypeError or ValueError with a message
 * that names the argument. Source arrays are checked for type, sample type and shape.
 * CheckedSettings then checks bits, threads and the filter settings, and destinations are either
 * checked against their sources or made new. Parameter values are placed by name lookup in the
 * shared parameter table, so their slots follow the table.
 */
#include "python/call_arguments.h"

#include <cstring>
#include <string>

#include "python/array_layout.h"

namespace py = pybind11;

namespace harnox::python {
namespace {

// The largest channel count CheckedArray allows, C = 4.
constexpr std::int32_t kMostPlanes = 4;

std::size_t RowOf(const char* name) {
    for (std::size_t i = 0; i < kParameterCount; ++i)
        if (std::strcmp(kFilterParameters[i].name, name) == 0) return i;
    // A name missing from the table is this code's error rather than the caller's, so it is not
    // raised as a Python ValueError.
    throw std::logic_error(std::string("no parameter ") + name);
}

std::string TypeName(const py::handle& object) {
    return py::str(py::type::handle_of(object).attr("__name__"));
}

std::string ShapeText(const py::array& a) {
    std::string text = "(";
    for (py::ssize_t axis = 0; axis < a.ndim(); ++axis)
        text += (axis ? ", " : "") + std::to_string(a.shape(axis));
    // Keeps Python's one-element tuple comma, so a 1-D array of 5 gives "(5,)".
    return text + (a.ndim() == 1 ? ",)" : ")");
}

bool IsWide(const py::array& a) { return py::isinstance<py::array_t<std::uint16_t>>(a); }

// A NumPy array of native uint8 or uint16 samples at whole positions.
py::array CheckedSamples(const py::object& object, const std::string& what) {
    if (!py::isinstance<py::array>(object))
        throw py::type_error("harnox: " + what + " must be a numpy.ndarray of uint8 or uint16, not " +
                             TypeName(object));
    py::array a = py::reinterpret_borrow<py::array>(object);
    if (!py::isinstance<py::array_t<std::uint8_t>>(a) && !IsWide(a))
        throw py::type_error("harnox: " + what +
                             " must hold uint8 or uint16 samples (native byte order), not " +
                             std::string(py::str(a.dtype())));
    CheckWholeSamples(a, what.c_str());
    return a;
}

GivenValues ValuesOf(const ParameterValues& p) {
    GivenValues given;
    // Each value is looked up by name, so it lands in its own table row's slot whatever order the
    // table has.
    given[RowOf("span")] = p.span;
    given[RowOf("tol")] = p.tol;
    given[RowOf("uspan")] = p.uspan;
    given[RowOf("utol")] = p.utol;
    given[RowOf("vspan")] = p.vspan;
    given[RowOf("vtol")] = p.vtol;
    // The switches go in as bools, which become 1 or 0 in the numeric slots, as the script plugin
    // stores them.
    given[RowOf("ry")] = p.ry;
    given[RowOf("gu")] = p.gu;
    given[RowOf("bv")] = p.bv;
    return given;
}

std::int32_t CheckedBits(bool wide, std::optional<int> bits) {
    if (!wide) {
        if (bits && *bits != 8)
            throw py::value_error("harnox: bits must be 8 (or None) for uint8 samples, not " +
                                  std::to_string(*bits));
        return 8;
    }
    // uint16 may carry 9 to 16 significant bits, and None means the full 16.
    if (bits && (*bits < 9 || *bits > 16))
        throw py::value_error("harnox: bits must be 9 to 16 (or None: 16) for uint16 samples, not " +
                              std::to_string(*bits));
    return bits.value_or(16);
}

}  // namespace

ChannelSetting SettingOf(const CallSettings& call, int c) {
    // Starts unfiltered with span and tol 0, so a channel that no table row names stays that way.
    // Bits always come from the call.
    ChannelSetting setting{false, {0, 0, call.bits}};
    for (const FilterParameter& p : kFilterParameters) {
        if (p.channel != c) continue;
        switch (p.kind) {
            // p.number and p.flag are member pointers into Settings, so the table alone decides
            // which field each row reads.
            case ParameterKind::Window: setting.window.span = call.settings.*p.number; break;
            case ParameterKind::Tolerance: setting.window.tol = call.settings.*p.number; break;
            case ParameterKind::Switch: setting.filtered = call.settings.*p.flag; break;
        }
    }
    return setting;
}

std::int32_t DefaultNumber(const char* name) {
    return DefaultOf(kFilterParameters[RowOf(name)].kind);
}

bool DefaultSwitch(const char* name) { return DefaultNumber(name) != 0; }

py::array CheckedArray(const py::object& array, const char* what) {
    py::array a = CheckedSamples(array, what);
    const bool planeShape = a.ndim() == 2;
    const bool pixelShape = a.ndim() == 3 && (a.shape(2) == 3 || a.shape(2) == 4);
    if (!planeShape && !pixelShape)
        throw py::value_error(std::string("harnox: ") + what +
                              " must be H x W, or H x W x C with C = 3 or 4, not of shape " +
                              ShapeText(a));
    return a;
}

std::vector<py::array> CheckedPlanes(const py::object& planes) {
    // An array is a sequence too, of rows: one plane goes to filter().
    if (!py::isinstance<py::sequence>(planes) || py::isinstance<py::str>(planes) ||
        py::isinstance<py::array>(planes))
        throw py::type_error(
            "harnox: planes must be a sequence (tuple or list) of numpy.ndarray planes, not " +
            TypeName(planes));
    const py::sequence given = py::reinterpret_borrow<py::sequence>(planes);
    if (given.size() < 1 || given.size() > static_cast<std::size_t>(kMostPlanes))
        throw py::value_error("harnox: planes must hold 1 to 4 planes, not " +
                              std::to_string(given.size()));
    std::vector<py::array> arrays;
    for (std::size_t n = 0; n < given.size(); ++n) {
        const std::string what = "planes[" + std::to_string(n) + "]";
        py::array a = CheckedSamples(given[n], what);
        if (a.ndim() != 2)
            throw py::value_error("harnox: " + what + " must be H x W, not of shape " +
                                  ShapeText(a));
        // Only the sample width is compared, uint8 against uint16, since CheckedSamples admits
        // nothing else.
        if (n > 0 && IsWide(a) != IsWide(arrays[0]))
            throw py::type_error("harnox: " + what + " must hold the samples of planes[0], " +
                                 std::string(py::str(arrays[0].dtype())));
        arrays.push_back(a);
    }
    return arrays;
}

CallSettings CheckedSettings(const py::array& first, const GivenArguments& given,
                             KernelChoice kernel) {
    const bool wide = IsWide(first);
    const std::int32_t bits = CheckedBits(wide, given.bits);
    // None passes here and later means 1, while zero or a negative count is refused.
    if (given.threads && *given.threads < 1)
        throw py::value_error("harnox: threads must be 1 or more (or None: 1), not " +
                              std::to_string(*given.threads));
    const Settings settings = ResolveSettings(ValuesOf(given.parameters));
    const auto side = [&](py::ssize_t axis) { return static_cast<std::int32_t>(first.shape(axis)); };
    // The check takes width before height, so shape axis 1 goes first. For example, a 1080 x 1920
    // array is checked as width 1920 and height 1080.
    if (const char* message = FirstFailedCheck(side(1), side(0), settings))
        throw py::value_error(message);
    return {settings, wide, bits, given.threads.value_or(1), kernel};
}

py::array DestinationFor(const py::array& src, const py::object& out, const char* what) {
    if (out.is_none()) {
        std::vector<py::ssize_t> shape(src.shape(), src.shape() + src.ndim());
        // A new array has src's dtype and shape in NumPy's default layout, so its rows are packed
        // without the checks below.
        return py::array(src.dtype(), shape);
    }
    py::array a = CheckedSamples(out, what);
    if (IsWide(a) != IsWide(src))
        throw py::type_error(std::string("harnox: ") + what + " must hold " +
                             std::string(py::str(src.dtype())) + " samples as its source does");
    // ndim is compared first, so std::equal never reads past either shape.
    if (a.ndim() != src.ndim() || !std::equal(a.shape(), a.shape() + a.ndim(), src.shape()))
        throw py::value_error(std::string("harnox: ") + what + " must have its source's shape " +
                              ShapeText(src) + ", not " + ShapeText(a));
    if (!a.writeable()) throw py::value_error(std::string("harnox: ") + what + " must be writable");
    if (!RowsAreContiguous(a))
        throw py::value_error(std::string("harnox: ") + what +
                              " must hold each row's pixels side by side (rows may lie apart)");
    return a;
}

std::vector<py::array> DestinationPlanesFor(const std::vector<py::array>& sources,
                                            const py::object& out) {
    std::vector<py::array> planes;
    if (!out.is_none()) {
        // The length must match exactly. A string is a sequence, so one of the right length passes
        // here and then fails in DestinationFor as not an array.
        if (!py::isinstance<py::sequence>(out) || py::len(out) != sources.size())
            throw py::value_error("harnox: out must be a sequence of " +
                                  std::to_string(sources.size()) + " planes, one for each plane");
    }
    for (std::size_t n = 0; n < sources.size(); ++n) {
        const std::string what = "out[" + std::to_string(n) + "]";
        // out[n] is indexed only when out is given; with None, each plane gets a new array. Each
        // destination is then compared with every earlier one, so n planes take n(n-1)/2 tests.
        // New arrays never share memory, so only given ones can fail.
        planes.push_back(DestinationFor(sources[n], out.is_none() ? out : out[py::int_(n)],
                                        what.c_str()));
        // Threads write planes at once, and a plane written twice would keep
        // whichever came last.
        for (std::size_t k = 0; k < n; ++k)
            if (Overlaps(planes[k], planes[n]))
                throw py::value_error("harnox: " + what + " shares memory with out[" +
                                      std::to_string(k) + "]: each plane needs its own");
    }
    return planes;
}

}  // namespace harnox::python
