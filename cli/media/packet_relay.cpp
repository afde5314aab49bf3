#include "cli/media/packet_relay.h"

namespace harnox {
namespace media {

PacketRelay::~PacketRelay() {
    for (AVPacket* packet : queue_) av_packet_free(&packet);
    for (AVPacket* packet : spare_) av_packet_free(&packet);
}

void PacketRelay::Push(AVPacket* packet) {
    std::lock_guard<std::mutex> lock(mutex_);
    AVPacket* held;
    if (spare_.empty()) {
        held = av_packet_alloc();
        if (!held) throw std::bad_alloc();
    } else {
        held = spare_.back();
        spare_.pop_back();
    }
    av_packet_move_ref(held, packet);
    queue_.push_back(held);
}

AVPacket* PacketRelay::PopStartingBefore(std::int64_t limit, const std::vector<AVRational>& timeBases) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return nullptr;
    AVPacket* packet = queue_.front();
    if (limit != AV_NOPTS_VALUE) {
        const std::int64_t start =
            PacketStart(*packet, timeBases[static_cast<std::size_t>(packet->stream_index)]);
        if (start != AV_NOPTS_VALUE && start >= limit) return nullptr;
    }
    queue_.pop_front();
    return packet;
}

void PacketRelay::Recycle(AVPacket* packet) {
    av_packet_unref(packet);
    std::lock_guard<std::mutex> lock(mutex_);
    spare_.push_back(packet);
}

void PacketRelay::KeepOnly(const std::vector<bool>& streams) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::deque<AVPacket*> kept;
    for (AVPacket* packet : queue_) {
        const auto index = static_cast<std::size_t>(packet->stream_index);
        if (index < streams.size() && streams[index]) {
            kept.push_back(packet);
        } else {
            av_packet_unref(packet);
            spare_.push_back(packet);
        }
    }
    queue_.swap(kept);
}

void PacketRelay::DropEndingBy(std::int64_t time, const std::vector<AVRational>& timeBases) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::deque<AVPacket*> kept;
    for (AVPacket* packet : queue_) {
        const std::int64_t end = PacketEnd(*packet, timeBases[static_cast<std::size_t>(packet->stream_index)]);
        if (end != AV_NOPTS_VALUE && end <= time) {
            av_packet_unref(packet);
            spare_.push_back(packet);
        } else {
            kept.push_back(packet);
        }
    }
    queue_.swap(kept);
}

std::int64_t PacketStart(const AVPacket& packet, AVRational timeBase) {
    const std::int64_t start = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    return start == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(start, timeBase, AV_TIME_BASE_Q);
}

std::int64_t PacketEnd(const AVPacket& packet, AVRational timeBase) {
    std::int64_t start = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    if (start == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
    return av_rescale_q(start + packet.duration, timeBase, AV_TIME_BASE_Q);
}

}  // namespace media
}  // namespace harnox
