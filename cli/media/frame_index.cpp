/*
 * Indexes a video stream's frames by reopening the file through its own demuxer and reading only
 * that stream's packets, in decode order, without decoding. Read sorts the packets that are not
 * hidden by pts into display order. It gives nothing when the packet times could not match a
 * decoder's output order. It also drops the frames shown before the first decoded picture. KeyFor
 * then searches the key packets backwards from a frame's decode position.
 */
#include "cli/media/frame_index.h"

#include <algorithm>
#include <cstdlib>

#include "cli/media/ffmpeg_ptr.h"
#include "cli/media/input_io.h"
#include "cli/media/input_policy.h"

namespace harnox {
namespace media {
namespace {

// A decoder holds back at most this many pictures to put them in display
// order (H.264's largest picture buffer is 16); a frame further from its
// place in decode order has a time that does not say where it is shown.
constexpr std::ptrdiff_t kMostReordered = 32;

std::vector<IndexedPacket> ReadPackets(int fd, const AVStream& video) {
    InputIo io(fd, nullptr);
    InputFormatPtr format;
    if (OpenConfined(*io.Context(), format) < 0) return {};
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return {};
    const int index = video.index;
    if (index < 0 || static_cast<unsigned>(index) >= format->nb_streams) return {};
    const AVStream& stream = *format->streams[index];
    if (stream.id != video.id || stream.codecpar->codec_id != video.codecpar->codec_id) return {};
    // Discarding the other streams lets the demuxer skip their packets instead of handing them
    // back.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (static_cast<int>(i) != index) format->streams[i]->discard = AVDISCARD_ALL;

    std::vector<IndexedPacket> packets;
    PacketPtr packet = MakePacket();
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            IndexedPacket entry;
            entry.pts = packet->pts;
            entry.dts = packet->dts;
            entry.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
            entry.hidden = (packet->flags & AV_PKT_FLAG_DISCARD) != 0;
            packets.push_back(entry);
        }
        av_packet_unref(packet.get());
    }
    io.RethrowFailure();
    return packets;
}

}  // namespace

std::optional<FrameIndex> FrameIndex::Read(int fd, const AVStream& video, std::int64_t firstPts) {
    if (firstPts == AV_NOPTS_VALUE) return std::nullopt;
    FrameIndex index;
    index.packets_ = ReadPackets(fd, video);
    const std::vector<IndexedPacket>& packets = index.packets_;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (packets[i].pts == AV_NOPTS_VALUE) return std::nullopt;
        if (packets[i].key) index.keys_.push_back(i);
        if (!packets[i].hidden) index.shown_.push_back(i);
    }
    std::vector<std::size_t>& shown = index.shown_;
    // The shown positions are still ascending here, as collected, so lower_bound on this copy
    // gives each packet's place in decode order.
    std::vector<std::size_t> decodeOrder = shown;
    std::stable_sort(shown.begin(), shown.end(),
                     [&](std::size_t a, std::size_t b) { return packets[a].pts < packets[b].pts; });
    for (std::size_t rank = 0; rank < shown.size(); ++rank) {
        // A packet shown at rank 3 but fifth in decode order has drift 3 - 5 = -2; beyond 32
        // either way the index is refused.
        const auto drift = static_cast<std::ptrdiff_t>(rank) -
                           (std::lower_bound(decodeOrder.begin(), decodeOrder.end(), shown[rank]) -
                            decodeOrder.begin());
        if (std::abs(drift) > kMostReordered) return std::nullopt;
        // After the sort equal pts sit side by side, so comparing neighbours catches every
        // duplicate.
        if (rank > 0 && packets[shown[rank]].pts == packets[shown[rank - 1]].pts) return std::nullopt;
    }
    const auto first = std::find_if(shown.begin(), shown.end(),
                                    [&](std::size_t i) { return packets[i].pts >= firstPts; });
    if (first == shown.end() || packets[*first].pts != firstPts) return std::nullopt;
    shown.erase(shown.begin(), first);
    return index;
}

const IndexedPacket& FrameIndex::Frame(std::int64_t frame) const {
    return packets_[shown_[static_cast<std::size_t>(frame)]];
}

std::optional<IndexedPacket> FrameIndex::KeyFor(std::int64_t frame) const {
    const std::size_t at = shown_[static_cast<std::size_t>(frame)];
    const std::int64_t pts = packets_[at].pts;
    // A key frame's leading pictures (an open group of pictures) are shown
    // before it though decoded after it, and need the key frame before.
    for (auto key = std::upper_bound(keys_.begin(), keys_.end(), at); key != keys_.begin();) {
        --key;
        if (packets_[*key].pts <= pts) return packets_[*key];
    }
    return std::nullopt;
}

}  // namespace media
}  // namespace harnox
