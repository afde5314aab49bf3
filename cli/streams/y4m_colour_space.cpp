/*
 * Maps a Y4M C tag to a pixel format and back, through one table of stems. An exact stem match
 * gives 8 bits. A stem with a deep suffix and one or two digits gives 9 to 16 bits. Anything else
 * is refused with a header StreamFault. The reverse lookup builds the tag from layout and depth,
 * and returns empty where no entry carries the format.
 */
#include "cli/streams/y4m_colour_space.h"

#include <optional>

#include "cli/streams/header_text.h"
#include "cli/streams/stream_info.h"

namespace harnox {
namespace cli {
namespace {

// A tag's stem and the layout it names; deep stems take the depth after a
// suffix ("420p10", "mono12"), and only some come at 8 bits alone.
struct ColourSpace {
    const char* stem;
    Layout layout;
    const char* deepSuffix;  // null: 8 bits only
};

// Order matters for the reverse lookup, which takes the first entry of a layout. Deep 4:2:0 skips
// the three suffixless stems and reaches "420" with "p", giving "420p10".
const ColourSpace kColourSpaces[] = {
    {"420jpeg", Layout::YUV420, nullptr}, {"420mpeg2", Layout::YUV420, nullptr},
    {"420paldv", Layout::YUV420, nullptr}, {"420", Layout::YUV420, "p"},
    {"422", Layout::YUV422, "p"},          {"444", Layout::YUV444, "p"},
    {"411", Layout::YUV411, nullptr},      {"mono", Layout::Grey, ""},
    {"444alpha", Layout::YUVA444, nullptr},
};

const char kRead[] =
    "harnox reads C420, C420jpeg, C420mpeg2, C420paldv, C422, C444, C411, Cmono, C444alpha, "
    "and C420p9 to C420p16, C422p9 to C422p16, C444p9 to C444p16, Cmono9 to Cmono16";

[[noreturn]] void Refuse(const std::string& tag, const std::string& why) {
    throw StreamFault(-1, "Y4M colorspace " + Quote("C" + tag) + " is not supported (" + why + ")");
}

}  // namespace

PixelFormat Y4mColourSpace(const std::string& tag, bool i420) {
    for (const ColourSpace& space : kColourSpaces) {
        const std::string stem = space.stem;
        if (tag == stem) {
            // The i420 option only affects exact 8-bit 4:2:0 stems; deep 4:2:0 tags are
            // unaffected.
            if (space.layout == Layout::YUV420 && i420) return PixelFormat::I420;
            return {space.layout, 8};
        }
        if (!space.deepSuffix) continue;
        const std::string prefix = stem + space.deepSuffix;
        // The tag must be longer than the prefix, so "420p" alone does not match.
        if (tag.size() <= prefix.size() || tag.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string digits = tag.substr(prefix.size());
        // Two digits at most keep stoi in range; "420p100" falls through to the refusal listing
        // the supported tags.
        if (digits.size() > 2 || digits.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const int bits = std::stoi(digits);
        if (bits > 16) Refuse(tag, "samples of more than 16 bits");
        // "420p8" or "mono8" skips here; no later entry matches, so it ends in the general
        // refusal.
        if (bits < 9) continue;
        return {space.layout, static_cast<std::uint8_t>(bits)};
    }
    Refuse(tag, kRead);
}

std::string Y4mColourSpaceTag(PixelFormat format, const char* siting420) {
    Layout layout = format.layout;
    if (layout == Layout::YUV420UFirst) layout = Layout::YUV420;
    // Packed 4:2:2 goes out as the planes it was packed from.
    if (layout == Layout::YUY2) layout = Layout::YUV422;
    // Several stems share 8-bit 4:2:0, so the caller's siting tag decides which one goes out.
    if (layout == Layout::YUV420 && format.bits == 8) return siting420;
    for (const ColourSpace& space : kColourSpaces) {
        if (space.layout != layout) continue;
        if (format.bits == 8) return space.stem;
        if (space.deepSuffix) {
            return std::string(space.stem) + space.deepSuffix + std::to_string(format.bits);
        }
    }
    // Reached for formats with no deep form in the table, such as YUVA444 or YUV411 above 8 bits.
    return {};
}

bool Y4mCarries(PixelFormat format) { return !Y4mColourSpaceTag(format).empty(); }

}  // namespace cli
}  // namespace harnox
