/*
 * Maps a pixel format to the channels the filter works on, each with the plane, subsampling
 * shifts, sample offset and stride that SampleAt and ChannelRow need to walk its samples. YUY2
 * interleaves its three channels in one plane; other packed formats are read as B, G, R at fixed
 * places in each pixel and marked bottom-up; planar formats give one channel per plane, with
 * filler and alpha left out.
 */
#include "cli/tune/frame_samples.h"

#include <algorithm>

namespace harnox {
namespace tune {
namespace {

using cli::Layout;
using cli::PlaneRole;

// The filter's numbering: the first channel is Y, or the first byte of a
// packed RGB pixel (blue); planar RGB follows the same colours.
int FilterChannelOf(PlaneRole role) {
    switch (role) {
        case PlaneRole::Y:
        case PlaneRole::B:
            return 0;
        case PlaneRole::U:
        case PlaneRole::G:
            return 1;
        // V and R, and any role not named above, take channel 2.
        default:
            return 2;
    }
}

const char* NameOf(PlaneRole role) {
    switch (role) {
        case PlaneRole::Y: return "Y";
        case PlaneRole::U: return "U";
        case PlaneRole::V: return "V";
        case PlaneRole::G: return "G";
        case PlaneRole::B: return "B";
        default: return "R";
    }
}

}  // namespace

std::vector<ChannelPlace> FilteredChannels(cli::PixelFormat format, std::int32_t width,
                                           std::int32_t height) {
    std::vector<ChannelPlace> channels;
    if (format.layout == Layout::YUY2) {
        // Y0 U Y1 V: luma every second sample, each chroma every fourth.
        channels.push_back({"Y", 0, 0, 0, 0, 0, 2, width, height, false});
        // Chroma has half the width by integer division, so a 1921-wide frame gets 960 U and V
        // samples a row; offsets 1 and 3 with stride 4 pick them out of each four-sample pair of
        // pixels, and shiftX 1 lets two pixels share one.
        channels.push_back({"U", 1, 0, 1, 0, 1, 4, width / 2, height, false});
        channels.push_back({"V", 2, 0, 1, 0, 3, 4, width / 2, height, false});
        return channels;
    }
    if (format.IsPacked()) {
        // A pixel holds packedSamples samples with blue, green and red in the first three; with
        // four, the stride steps over the fourth.
        const int samples = format.Facts().packedSamples;
        channels.push_back({"B", 0, 0, 0, 0, 0, samples, width, height, true});
        channels.push_back({"G", 1, 0, 0, 0, 1, samples, width, height, true});
        channels.push_back({"R", 2, 0, 0, 0, 2, samples, width, height, true});
        return channels;
    }
    for (int p = 0; p < format.PlaneCount(); ++p) {
        const cli::PlaneFacts& facts = format.Plane(p);
        // Filler and alpha planes carry nothing the filter's channel arguments cover.
        if (facts.filler || facts.role == PlaneRole::A) continue;
        channels.push_back({NameOf(facts.role), FilterChannelOf(facts.role), p, facts.shiftX,
                            facts.shiftY, 0, 1,
                            static_cast<int>(format.PlaneWidth(p, static_cast<std::size_t>(width))),
                            static_cast<int>(format.PlaneHeight(p, static_cast<std::size_t>(height))),
                            false});
    }
    // Sorting by filter channel puts a planar RGB frame stored as G, B, R into B, G, R order.
    std::sort(channels.begin(), channels.end(), [](const ChannelPlace& a, const ChannelPlace& b) {
        return a.filterChannel < b.filterChannel;
    });
    return channels;
}

}  // namespace tune
}  // namespace harnox
