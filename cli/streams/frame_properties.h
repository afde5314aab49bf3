// What a frame carries besides its samples: the reader fills it, the
// pipeline keeps it with the frame without looking inside, and the writer
// gets it back with the filtered frame.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace harnox {
namespace cli {

// Bits of FrameProperties::flags.
enum FrameFlag : std::uint32_t {
    kInterlaced = 1u << 0,     // the frame holds two fields
    kTopFieldFirst = 1u << 1,  // of an interlaced frame, the top field comes first
};

struct FrameProperties {
    // The rest of a Y4M frame's FRAME line after "FRAME" (its tags, with the
    // blank before them); empty for a bare FRAME line and for other formats.
    std::string y4mTags;
    // The chroma samples of an odd-sized 4:2:0 frame that the clip's planes
    // (the halves rounded down) cannot hold; they go back out untouched.
    // For U, then V: the last column of the rows the clip holds, then the
    // last row whole.
    std::vector<std::uint8_t> chromaEdge;
    // Timing and flags of a frame from a container that has them, in the
    // stream's own time base; the raw streams leave them unset.
    std::optional<std::int64_t> pts;
    std::optional<std::int64_t> duration;
    std::uint32_t flags = 0;  // FrameFlag bits

    // Forgets the previous frame's values but keeps the text's storage, so
    // that a slot reused for every frame allocates nothing once warm.
    void Reset() {
        y4mTags.clear();
        chromaEdge.clear();
        pts.reset();
        duration.reset();
        flags = 0;
    }
};

}  // namespace cli
}  // namespace harnox
