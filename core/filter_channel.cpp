#include "core/filter_channel.h"

#include <cstddef>

#include "core/conversions.h"
#include "core/line_rule.h"

namespace harnox {
namespace {

// The column pass's rows of a strip, written and read again at once, stay in
// a core's own cache when they take no more than this.
constexpr std::int64_t kStripBytes = 256 * 1024;

std::int32_t StripRowsFor(std::int32_t width, std::int32_t span) {
    const std::int64_t fit = kStripBytes / (width > 0 ? width : 1) - span;
    // Each strip sums span rows before its first result, so a strip of fewer
    // rows than a few spans would redo more than it saves.
    const std::int64_t least = 4 * static_cast<std::int64_t>(span);
    const std::int64_t rows = fit > least ? fit : least;
    return rows > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(rows);
}

}  // namespace

void FilterChannel(std::uint8_t* scratch, const std::uint8_t* srcBase, std::int32_t srcPitch,
                   std::uint8_t* dstBase, std::int32_t dstPitch, std::int32_t sampleStep,
                   std::int32_t width, std::int32_t height, std::int32_t span, std::int32_t tol,
                   FilterLinesFn kernel) {
    FilterChannelInStrips(scratch, srcBase, srcPitch, dstBase, dstPitch, sampleStep, width, height,
                          span, tol, StripRowsFor(width, span), kernel);
}

void FilterChannelInStrips(std::uint8_t* scratch, const std::uint8_t* srcBase,
                           std::int32_t srcPitch, std::uint8_t* dstBase, std::int32_t dstPitch,
                           std::int32_t sampleStep, std::int32_t width, std::int32_t height,
                           std::int32_t span, std::int32_t tol, std::int32_t stripRows,
                           FilterLinesFn kernel) {
    const std::int32_t h = span > 0 ? WindowHalf(span) : 0;
    // Under an even span the line pass's running sum is not the sum of a
    // window around each sample alone (it depends on where the line starts),
    // so such a channel goes through whole.
    if (stripRows < 1 || span % 2 == 0) stripRows = height;
    for (std::int32_t first = 0; first < height;) {
        const std::int32_t end = height - first > stripRows ? first + stripRows : height;
        // The column pass over rows top .. bottom - 1 gives rows first ..
        // end - 1 as the whole columns would: the windows of those rows lie
        // inside, and where top or bottom is cut short by the frame's edge,
        // the cut-off rows are the columns' own head or tail, which the pass
        // copies here just as it does on the whole column.
        const std::int32_t top = first > h ? first - h : 0;
        const std::int32_t bottom = height - end > h ? end + h + 1 : height;
        kernel(scratch, width, 1, srcBase + static_cast<std::ptrdiff_t>(top) * srcPitch, srcPitch,
               sampleStep, bottom - top, width, span, tol);
        // The strip's rows of that result are filtered along the rows into
        // the destination.
        kernel(dstBase + static_cast<std::ptrdiff_t>(first) * dstPitch, sampleStep, dstPitch,
               scratch + static_cast<std::ptrdiff_t>(first - top) * width, 1, width, width,
               end - first, span, tol);
        first = end;
    }
}

void CopyChannel(const std::uint8_t* srcBase, std::int32_t srcPitch, std::uint8_t* dstBase,
                 std::int32_t dstPitch, std::int32_t sampleStep, std::int32_t width,
                 std::int32_t height) {
    BestConversions().copyChannel(srcBase, srcPitch, dstBase, dstPitch, sampleStep, width, height);
}

}  // namespace harnox
