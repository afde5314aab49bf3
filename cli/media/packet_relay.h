// Packets of the streams other than the filtered video, on their way from the
// reader (a worker thread, a few frames ahead) to the writer (the writing
// thread). The command makes it and hands it to both; neither knows the
// other. Packets are kept in the input's time bases; spent packet structs
// go back to a free list, so a steady stream allocates none.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

#include "cli/media/ffmpeg.h"
#include "cli/media/ffmpeg_ptr.h"

namespace harnox {
namespace media {

class PacketRelay {
public:
    PacketRelay() = default;
    PacketRelay(const PacketRelay&) = delete;
    PacketRelay& operator=(const PacketRelay&) = delete;

    // The reader's side.
    // Takes packet's contents, leaving it blank, when its stream is copied
    // (every stream until the writer chose); otherwise only blanks it.
    void Offer(AVPacket* packet);
    // Whether packets of the stream at index are copied.
    bool Wants(std::size_t index) const;
    // Drops the packets that end at or before time (AV_TIME_BASE units);
    // timeBases gives each input stream's time base by index.
    void DropEndingBy(std::int64_t time, const std::vector<AVRational>& timeBases);
    // How the reader reads the rest of the input for the copied streams, up
    // to (not including) an end in AV_TIME_BASE units (AV_NOPTS_VALUE: all);
    // the reader clears it before it goes.
    void SetRest(std::function<void(std::int64_t end)> rest);
    // Every packet of the input went through Offer.
    void MarkInputEnded();
    // Whether the packets held reached the bound past which they are written
    // out of time order (or, before the writer can, no more are read ahead).
    bool Full() const;

    // The writer's side.
    // Packets of the streams marked true are copied from now on; the
    // others are dropped, also the ones already held.
    void KeepOnly(const std::vector<bool>& streams);
    bool InputEnded() const;
    // Has the reader offer what is left of the input up to end, when there
    // is a reader; called once no frame is being read.
    void ReadRest(std::int64_t end);
    // The oldest packet if it starts before limit (AV_TIME_BASE units;
    // AV_NOPTS_VALUE: any), else null; hand it back with Recycle once written.
    PacketPtr PopStartingBefore(std::int64_t limit, const std::vector<AVRational>& timeBases);
    // The oldest packet while the relay is Full, else null.
    PacketPtr PopWhileFull();
    // What Offer calls, on the reader's thread and with the relay unlocked,
    // when the relay is Full: the writer writes out the oldest packets with
    // PopWhileFull. Null: none (until the writer's header is out).
    void SetOverflow(std::function<void()> overflow);
    void Recycle(PacketPtr packet);
    // Drops every packet held.
    void Clear();

private:
    // Moves the packets for which drop is true to the free list.
    template <typename Drop>
    void DropWhere(Drop drop);

    bool FullLocked() const;

    // Sound far from any video (one picture and an hour of sound) would
    // otherwise wait whole in memory for the next frame; as ffmpeg bounds
    // its muxing queue, past this the muxer's own interleaving takes over.
    static constexpr std::size_t kMaxPackets = 1024;
    static constexpr std::size_t kMaxBytes = 16u << 20;

    mutable std::mutex mutex_;
    std::deque<PacketPtr> queue_;
    std::size_t bytes_ = 0;  // of the packets in queue_
    std::function<void()> overflow_;
    std::vector<PacketPtr> spare_;
    std::vector<bool> kept_;
    bool chosen_ = false;  // the writer said which streams it copies
    bool inputEnded_ = false;
    std::function<void(std::int64_t)> rest_;
};

// The packet's start in AV_TIME_BASE units, or AV_NOPTS_VALUE.
std::int64_t PacketStart(const AVPacket& packet, AVRational timeBase);

// The packet's end (or start, without a duration) in AV_TIME_BASE units, or
// AV_NOPTS_VALUE when it has no time.
std::int64_t PacketEnd(const AVPacket& packet, AVRational timeBase);

}  // namespace media
}  // namespace harnox
