/*
 * Queues the packets handed to Offer under one mutex, counting their bytes, and lets the writer
 * take them in input order, either up to a time limit (PopStartingBefore) or while the queue is
 * over its bounds (PopWhileFull). Spent packet structs go onto spare_ through Recycle or
 * DropWhere, and Offer reuses them before allocating. The overflow_ and rest_ callbacks are copied
 * out under the lock and called after it is released, so the writer can pop and the reader can
 * offer from inside them. PacketStart and PacketEnd turn a packet's pts (or dts) into AV_TIME_BASE
 * units for those limits.
 */
#include "cli/media/packet_relay.h"

#include <utility>

namespace harnox {
namespace media {

void PacketRelay::Offer(AVPacket* packet) {
    std::function<void()> overflow;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto index = static_cast<std::size_t>(packet->stream_index);
        // Once KeepOnly has run, a packet of an unmarked stream, or of an index past kept_, is
        // only unreferenced; before that every stream is held.
        if (chosen_ && !(index < kept_.size() && kept_[index])) {
            av_packet_unref(packet);
            return;
        }
        PacketPtr held;
        if (spare_.empty()) {
            held = MakePacket();
        } else {
            held = std::move(spare_.back());
            spare_.pop_back();
        }
        // Moving the reference leaves the caller's packet blank, ready for the reader's next read.
        av_packet_move_ref(held.get(), packet);
        bytes_ += static_cast<std::size_t>(held->size);
        queue_.push_back(std::move(held));
        // The callback is copied here and called after the lock is gone: it calls PopWhileFull,
        // which locks the same non-recursive mutex.
        if (FullLocked()) overflow = overflow_;
    }
    // Unlocked: the writer pops what it writes.
    if (overflow) overflow();
}

// Either bound alone counts: 1025 tiny packets, or a handful that together pass 16 MiB.
bool PacketRelay::FullLocked() const { return queue_.size() > kMaxPackets || bytes_ > kMaxBytes; }

bool PacketRelay::Full() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return FullLocked();
}

// One packet per call; the caller loops until null, which comes once both counts are back within
// bounds.
PacketPtr PacketRelay::PopWhileFull() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!FullLocked()) return nullptr;
    PacketPtr popped = std::move(queue_.front());
    queue_.pop_front();
    bytes_ -= static_cast<std::size_t>(popped->size);
    return popped;
}

void PacketRelay::SetOverflow(std::function<void()> overflow) {
    std::lock_guard<std::mutex> lock(mutex_);
    overflow_ = std::move(overflow);
}

bool PacketRelay::Wants(std::size_t index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return !chosen_ || (index < kept_.size() && kept_[index]);
}

void PacketRelay::SetRest(std::function<void(std::int64_t end)> rest) {
    std::lock_guard<std::mutex> lock(mutex_);
    rest_ = std::move(rest);
}

void PacketRelay::MarkInputEnded() {
    std::lock_guard<std::mutex> lock(mutex_);
    inputEnded_ = true;
}

bool PacketRelay::InputEnded() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return inputEnded_;
}

void PacketRelay::ReadRest(std::int64_t end) {
    std::function<void(std::int64_t)> rest;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        rest = rest_;
    }
    // Unlocked: the reader offers what it reads.
    if (rest) rest(end);
}

PacketPtr PacketRelay::PopStartingBefore(std::int64_t limit, const std::vector<AVRational>& timeBases) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.empty()) return nullptr;
    const AVPacket& packet = *queue_.front();
    // With no limit the front packet is always taken, as is one with no timestamp or of a stream
    // with no time base given.
    if (limit != AV_NOPTS_VALUE) {
        const auto index = static_cast<std::size_t>(packet.stream_index);
        const std::int64_t start = index < timeBases.size() ? PacketStart(packet, timeBases[index]) : AV_NOPTS_VALUE;
        // Only the front is tested, so a later packet that starts earlier still waits behind it
        // and input order is kept.
        if (start != AV_NOPTS_VALUE && start >= limit) return nullptr;
    }
    PacketPtr popped = std::move(queue_.front());
    queue_.pop_front();
    bytes_ -= static_cast<std::size_t>(popped->size);
    return popped;
}

void PacketRelay::Recycle(PacketPtr packet) {
    // The data is released before the lock is taken; only the empty struct goes to the free list.
    av_packet_unref(packet.get());
    std::lock_guard<std::mutex> lock(mutex_);
    spare_.push_back(std::move(packet));
}

template <typename Drop>
void PacketRelay::DropWhere(Drop drop) {
    // Callers hold the mutex; kept packets keep their relative order.
    std::deque<PacketPtr> kept;
    for (PacketPtr& packet : queue_) {
        if (drop(*packet)) {
            bytes_ -= static_cast<std::size_t>(packet->size);
            av_packet_unref(packet.get());
            spare_.push_back(std::move(packet));
        } else {
            kept.push_back(std::move(packet));
        }
    }
    queue_.swap(kept);
}

void PacketRelay::KeepOnly(const std::vector<bool>& streams) {
    std::lock_guard<std::mutex> lock(mutex_);
    kept_ = streams;
    chosen_ = true;
    DropWhere([&](const AVPacket& packet) {
        const auto index = static_cast<std::size_t>(packet.stream_index);
        return !(index < kept_.size() && kept_[index]);
    });
}

void PacketRelay::DropEndingBy(std::int64_t time, const std::vector<AVRational>& timeBases) {
    std::lock_guard<std::mutex> lock(mutex_);
    DropWhere([&](const AVPacket& packet) {
        const auto index = static_cast<std::size_t>(packet.stream_index);
        const std::int64_t end = index < timeBases.size() ? PacketEnd(packet, timeBases[index]) : AV_NOPTS_VALUE;
        // A packet with no time is never dropped by this test.
        return end != AV_NOPTS_VALUE && end <= time;
    });
}

void PacketRelay::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    DropWhere([](const AVPacket&) { return true; });
}

std::int64_t PacketStart(const AVPacket& packet, AVRational timeBase) {
    // pts is preferred over dts; e.g. pts 900 in time base 1/90000 gives 10000.
    const std::int64_t start = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    return start == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(start, timeBase, AV_TIME_BASE_Q);
}

std::int64_t PacketEnd(const AVPacket& packet, AVRational timeBase) {
    const std::int64_t start = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    if (start == AV_NOPTS_VALUE) return AV_NOPTS_VALUE;
    // pts 900 with duration 1800 in 1/90000 gives 2700, that is 30000; a duration of 0 makes the
    // end equal the start.
    return av_rescale_q(start + packet.duration, timeBase, AV_TIME_BASE_Q);
}

}  // namespace media
}  // namespace harnox
