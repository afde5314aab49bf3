// Packets of the streams other than the filtered video, on their way from the
// reader (a worker thread, a few frames ahead) to the writer (the writing
// thread). Packets are kept in the input's time bases; spent packet structs
// go back to a free list, so a steady stream allocates none.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "cli/media/ffmpeg.h"

namespace harnox {
namespace media {

class PacketRelay {
public:
    PacketRelay() = default;
    ~PacketRelay();
    PacketRelay(const PacketRelay&) = delete;
    PacketRelay& operator=(const PacketRelay&) = delete;

    // Takes packet's contents, leaving it blank.
    void Push(AVPacket* packet);
    // The oldest packet if it starts before limit (AV_TIME_BASE units;
    // AV_NOPTS_VALUE: any), else null; hand it back with Recycle once written.
    AVPacket* PopStartingBefore(std::int64_t limit, const std::vector<AVRational>& timeBases);
    void Recycle(AVPacket* packet);
    // Drops the packets of the streams not marked true.
    void KeepOnly(const std::vector<bool>& streams);
    // Drops the packets that end at or before time (AV_TIME_BASE units);
    // timeBases gives each input stream's time base by index.
    void DropEndingBy(std::int64_t time, const std::vector<AVRational>& timeBases);

private:
    std::mutex mutex_;
    std::deque<AVPacket*> queue_;
    std::vector<AVPacket*> spare_;
};

// The packet's start in AV_TIME_BASE units, or AV_NOPTS_VALUE.
std::int64_t PacketStart(const AVPacket& packet, AVRational timeBase);

// The packet's end (or start, without a duration) in AV_TIME_BASE units, or
// AV_NOPTS_VALUE when it has no time.
std::int64_t PacketEnd(const AVPacket& packet, AVRational timeBase);

}  // namespace media
}  // namespace harnox
