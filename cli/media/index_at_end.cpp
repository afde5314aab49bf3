#include "cli/media/index_at_end.h"

#include <cstdint>
#include <cstring>

namespace harnox {
namespace media {

bool IndexPassedItsSamples(const AVFormatContext& format) {
    if (!format.iformat || !std::strstr(format.iformat->name, "mov")) return false;
    AVIOContext* input = format.pb;
    if (!input || (input->seekable & AVIO_SEEKABLE_NORMAL)) return false;
    // What the demuxer could still read lies at or after the start of its
    // buffer; a sample that starts before it is gone for good.
    const std::int64_t stillThere = avio_tell(input) - (input->buf_ptr - input->buffer);
    bool anySamples = false;
    for (unsigned i = 0; i < format.nb_streams; ++i) {
        const AVIndexEntry* first = avformat_index_get_entry(format.streams[i], 0);
        if (!first) continue;
        anySamples = true;
        if (first->pos >= stillThere) return false;
    }
    return anySamples;
}

}  // namespace media
}  // namespace harnox
