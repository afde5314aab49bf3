// The fields of AVFrame that later FFmpeg releases moved: a frame's duration
// (pkt_duration before lavu 57.30.100) and its key, interlaced and top field
// first marks (separate fields before lavu 58.7.100, bits of flags since).
#pragma once

#include <cstdint>

#include "cli/media/ffmpeg.h"

#define HARNOX_FRAME_DURATION (LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(57, 30, 100))
#define HARNOX_FRAME_FLAGS (LIBAVUTIL_VERSION_INT >= AV_VERSION_INT(58, 7, 100))

namespace harnox {
namespace media {

inline std::int64_t FrameDuration(const AVFrame& frame) {
#if HARNOX_FRAME_DURATION
    return frame.duration;
#else
    return frame.pkt_duration;
#endif
}

inline void SetFrameDuration(AVFrame& frame, std::int64_t duration) {
#if HARNOX_FRAME_DURATION
    frame.duration = duration;
#else
    frame.pkt_duration = duration;
#endif
}

inline bool IsInterlaced(const AVFrame& frame) {
#if HARNOX_FRAME_FLAGS
    return (frame.flags & AV_FRAME_FLAG_INTERLACED) != 0;
#else
    return frame.interlaced_frame != 0;
#endif
}

inline bool IsTopFieldFirst(const AVFrame& frame) {
#if HARNOX_FRAME_FLAGS
    return (frame.flags & AV_FRAME_FLAG_TOP_FIELD_FIRST) != 0;
#else
    return frame.top_field_first != 0;
#endif
}

// A frame handed to an encoder: not forced to be a key frame, scanned as told.
inline void MarkForEncoder(AVFrame& frame, bool interlaced, bool topFieldFirst) {
#if HARNOX_FRAME_FLAGS
    frame.flags &= ~(AV_FRAME_FLAG_KEY | AV_FRAME_FLAG_INTERLACED | AV_FRAME_FLAG_TOP_FIELD_FIRST);
    if (interlaced) frame.flags |= AV_FRAME_FLAG_INTERLACED;
    if (topFieldFirst) frame.flags |= AV_FRAME_FLAG_TOP_FIELD_FIRST;
#else
    frame.key_frame = 0;
    frame.interlaced_frame = interlaced ? 1 : 0;
    frame.top_field_first = topFieldFirst ? 1 : 0;
#endif
}

}  // namespace media
}  // namespace harnox

#undef HARNOX_FRAME_DURATION
#undef HARNOX_FRAME_FLAGS
