// Where each frame of a video file lies, from one pass over the video
// stream's packets without decoding them: the frames a reader hands out are
// numbered in display order, so frame n is the packet with the n-th smallest
// pts, and decoding it starts at the last key packet before it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "cli/media/ffmpeg.h"

namespace harnox {
namespace media {

// A video packet as the demuxer gives it.
struct IndexedPacket {
    std::int64_t pts = AV_NOPTS_VALUE;
    std::int64_t dts = AV_NOPTS_VALUE;
    bool key = false;
    // An edit list leaves it out of the pictures: it is decoded only for
    // the frames that refer to it.
    bool hidden = false;
};

class FrameIndex {
public:
    // Indexes the packets of video, a stream of the regular file fd as
    // another demuxer opened it, whose first decoded picture has firstPts;
    // frames the decoder gave none for before it are left out. Nothing when frames cannot be numbered
    // exactly from their packets: a packet without pts, two with the same,
    // or times that jump back (joined streams), none of which a decoder's
    // output order would follow.
    static std::optional<FrameIndex> Read(int fd, const AVStream& video, std::int64_t firstPts);

    std::int64_t Frames() const { return static_cast<std::int64_t>(shown_.size()); }
    // Of a frame below Frames().
    const IndexedPacket& Frame(std::int64_t frame) const;
    // The key packet to start decoding at for frame, or nothing when only
    // the stream's first packets lead to it.
    std::optional<IndexedPacket> KeyFor(std::int64_t frame) const;
    // The stream's first packet.
    const IndexedPacket& First() const { return packets_.front(); }

private:
    std::vector<IndexedPacket> packets_;  // in decode order
    std::vector<std::size_t> shown_;      // of packets_, in display order
    std::vector<std::size_t> keys_;       // of packets_, ascending
};

}  // namespace media
}  // namespace harnox
