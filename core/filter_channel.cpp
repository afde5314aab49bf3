#include "core/filter_channel.h"

#include <cstddef>

#include "core/line_rule.h"

namespace harnox {
namespace {

// The column pass's rows of a strip, written and read again at once, stay in
// a core's own cache when they take no more than this.
constexpr std::int64_t kStripBytes = 256 * 1024;

std::int32_t StripRowsFor(std::int32_t width, std::int32_t span, std::int64_t sampleBytes) {
    const std::int64_t rowBytes = (width > 0 ? width : 1) * sampleBytes;
    const std::int64_t fit = kStripBytes / rowBytes - span;
    // Each strip sums span rows before its first result, so a strip of fewer
    // rows than a few spans would redo more than it saves.
    const std::int64_t least = 4 * static_cast<std::int64_t>(span);
    const std::int64_t rows = fit > least ? fit : least;
    return rows > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(rows);
}

template <typename Sample, typename Kernel>
void FilterChannelStrips(Sample* scratch, const ChannelGeometryOf<Sample>& channel,
                         LineWindow window, std::int32_t stripRows, Kernel kernel) {
    const std::int32_t width = channel.width, height = channel.height, span = window.span;
    const std::int32_t h = span > 0 ? WindowHalf(span) : 0;
    // A strip's column pass reads h rows above it, which the row pass of the
    // strip before has written by then when the destination is the source.
    // So the row pass of each strip waits until the next strip's column pass
    // is done, in a second buffer, and strips are at least h rows high, so
    // that a column pass never reaches back into rows written before.
    if (stripRows < h) stripRows = h;
    if (stripRows < 1) stripRows = 1;
    const std::int64_t bufferRows = static_cast<std::int64_t>(stripRows) + span;
    // Under an even span the line pass's running sum is not the sum of a
    // window around each sample alone (it depends on where the line starts),
    // so such a channel goes through whole, as it does when two strips'
    // buffers would not fit where the whole channel does.
    if (span % 2 == 0 || 2 * bufferRows > height) stripRows = height;

    struct Strip {
        std::int32_t first, end;  // the rows this strip gives
        const Sample* rows;  // row first of the column pass's result
    };
    // The column pass over the rows that the windows of rows first .. end - 1
    // reach gives those rows as the whole columns would (see ReachOf).
    auto columns = [&](std::int32_t first, Sample* buffer) {
        const std::int32_t end = height - first > stripRows ? first + stripRows : height;
        const LineReach reach = ReachOf(first, end, h, height);
        const std::int32_t top = reach.from, bottom = reach.to;
        kernel({{buffer, width, 1},
                {channel.srcBase + static_cast<std::ptrdiff_t>(top) * channel.srcPitch,
                 channel.srcPitch, channel.sampleStep},
                bottom - top, width},
               window);
        return Strip{first, end, buffer + static_cast<std::ptrdiff_t>(first - top) * width};
    };
    auto rows = [&](const Strip& strip) {
        kernel({{channel.dstBase + static_cast<std::ptrdiff_t>(strip.first) * channel.dstPitch,
                 channel.sampleStep, channel.dstPitch},
                {strip.rows, 1, width},
                width, strip.end - strip.first},
               window);
    };
    if (height <= 0) return;
    Sample* buffers[2] = {scratch, scratch};
    if (stripRows < height) buffers[1] += static_cast<std::ptrdiff_t>(bufferRows) * width;
    Strip pending = columns(0, buffers[0]);
    for (int next = 1; pending.end < height; next ^= 1) {
        const Strip strip = columns(pending.end, buffers[next]);
        rows(pending);
        pending = strip;
    }
    rows(pending);
}

}  // namespace

void FilterChannel(std::uint8_t* scratch, const ChannelGeometry& channel, LineWindow window,
                   FilterLinesFn kernel) {
    FilterChannelStrips(scratch, channel, window,
                        StripRowsFor(channel.width, window.span, sizeof *scratch), kernel);
}

void FilterChannelInStrips(std::uint8_t* scratch, const ChannelGeometry& channel,
                           LineWindow window, std::int32_t stripRows, FilterLinesFn kernel) {
    FilterChannelStrips(scratch, channel, window, stripRows, kernel);
}

void FilterChannel(std::uint16_t* scratch, const WideChannelGeometry& channel, LineWindow window,
                   FilterWideLinesFn kernel) {
    FilterChannelStrips(scratch, channel, window,
                        StripRowsFor(channel.width, window.span, sizeof *scratch), kernel);
}

void FilterChannelInStrips(std::uint16_t* scratch, const WideChannelGeometry& channel,
                           LineWindow window, std::int32_t stripRows, FilterWideLinesFn kernel) {
    FilterChannelStrips(scratch, channel, window, stripRows, kernel);
}

}  // namespace harnox
