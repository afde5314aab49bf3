/*
 * Adds to the output every non-video input stream it can carry: either its parameters copied as
 * they are, or a StreamConversion whose encoder describes the new stream. It also carries over
 * side data, tags and chapters. AddCopiedStreams returns, for each input index, the output index
 * and the conversion, and the caller routes packets with these. Which side data is copied depends
 * on HARNOX_CODED_SIDE_DATA at build time: either the codec parameters' coded side data or the
 * stream's own side-data array. CopyChapters moves chapter times by the same offset the caller
 * applies to the streams.
 */
#include "cli/media/stream_copy.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

#include "cli/media/encoder_setup.h"

namespace harnox {
namespace media {
namespace {

// Side data of the video stream that still holds after re-encoding.
const AVPacketSideDataType kKeptVideoSideData[] = {
    AV_PKT_DATA_DISPLAYMATRIX, AV_PKT_DATA_STEREO3D, AV_PKT_DATA_SPHERICAL,
    AV_PKT_DATA_MASTERING_DISPLAY_METADATA, AV_PKT_DATA_CONTENT_LIGHT_LEVEL};

// When the pictures were turned, the display matrix is dropped so that the rotation is not applied
// twice. For example, (DISPLAYMATRIX, turned) gives false, (STEREO3D, turned) gives true, and any
// type outside the list gives false.
bool KeptOnVideo(AVPacketSideDataType type, bool turned) {
    if (turned && type == AV_PKT_DATA_DISPLAYMATRIX) return false;
    for (AVPacketSideDataType kept : kKeptVideoSideData)
        if (kept == type) return true;
    return false;
}

}  // namespace

void CopySideData(const AVStream& from, AVStream& to, bool reencoded, bool turned) {
#if HARNOX_CODED_SIDE_DATA
    // The codec parameters carry it, and copying them took it along.
    if (!reencoded) return;
    // Only a re-encoded stream reaches this point, and only the kept types are appended to the
    // output's codec parameters.
    const AVCodecParameters& par = *from.codecpar;
    for (int i = 0; i < par.nb_coded_side_data; ++i) {
        const AVPacketSideData& data = par.coded_side_data[i];
        if (!KeptOnVideo(data.type, turned)) continue;
        // av_packet_side_data_new allocates and appends an entry of data.size bytes; the memcpy
        // below fills it.
        AVPacketSideData* copy = av_packet_side_data_new(&to.codecpar->coded_side_data,
                                                         &to.codecpar->nb_coded_side_data, data.type,
                                                         data.size, 0);
        if (!copy) throw std::bad_alloc();
        std::memcpy(copy->data, data.data, data.size);
    }
#else
    // In this branch the stream's own side-data array is copied: every entry for a copied stream,
    // only the kept types for a re-encoded one.
    for (int i = 0; i < from.nb_side_data; ++i) {
        const AVPacketSideData& data = from.side_data[i];
        if (reencoded && !KeptOnVideo(data.type, turned)) continue;
        std::uint8_t* copy = av_stream_new_side_data(&to, data.type, data.size);
        if (!copy) throw std::bad_alloc();
        std::memcpy(copy, data.data, data.size);
    }
#endif
}

void CopyStreamTags(const AVStream& from, AVStream& to) {
    // With flags 0 a key already on the output is overwritten. Setting "encoder" to null then
    // deletes that tag, which named the old encoder.
    av_dict_copy(&to.metadata, from.metadata, 0);
    av_dict_set(&to.metadata, "encoder", nullptr, 0);
}

std::string StreamLabel(const AVStream& stream) {
    // av_get_media_type_string gives null for a type it does not know, and the label then says
    // "data".
    const char* type = av_get_media_type_string(stream.codecpar->codec_type);
    return "stream #" + std::to_string(stream.index) + " (" + (type ? type : "data") + ", " +
           avcodec_get_name(stream.codecpar->codec_id) + ")";
}

CopiedStreams AddCopiedStreams(const AVFormatContext& input, int video, AVFormatContext& output,
                               const std::string& outputName, bool convert) {
    CopiedStreams copied;
    // Every input index starts out left out (-1) with no conversion. Skipped streams keep these
    // values.
    copied.outputIndex.assign(input.nb_streams, -1);
    copied.conversions.resize(input.nb_streams);
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVStream& in = *input.streams[i];
        // The video stream is re-encoded elsewhere and is not added here.
        if (static_cast<int>(i) == video) continue;
        const AVMediaType type = in.codecpar->codec_type;
        // Streams of any other media type are skipped without a message.
        if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE &&
            type != AVMEDIA_TYPE_ATTACHMENT && type != AVMEDIA_TYPE_DATA)
            continue;
        // Of the containers here only Matroska keeps attachments (fonts,
        // covers), whatever they hold; the rest go by their codec.
        const bool holds =
            type == AVMEDIA_TYPE_ATTACHMENT
                ? std::strstr(output.oformat->name, "matroska") != nullptr
                : avformat_query_codec(output.oformat, in.codecpar->codec_id, kCompliance) != 0;
        // Conversion is tried only when the container rejects the codec and convert is set.
        // Because of the "!= 0" test above, a negative "unknown" answer counts as held and is
        // copied as it is.
        std::unique_ptr<StreamConversion> conversion =
            holds || !convert ? nullptr : MakeConversion(in, *output.oformat);
        const char* codec = avcodec_get_name(in.codecpar->codec_id);
        // A stream neither held nor convertible gets one line on standard error and no output
        // stream.
        if (!holds && !conversion) {
            std::fprintf(stderr, "harnox: %s: leaving out %s: the %s container cannot hold it\n",
                         outputName.c_str(), StreamLabel(in).c_str(), output.oformat->name);
            continue;
        }
        AVStream* out = avformat_new_stream(&output, nullptr);
        if (!out) throw std::bad_alloc();
        if (conversion) {
            // The conversion's encoder supplies the codec parameters and time base.
            conversion->Describe(*out);
            std::fprintf(stderr, "harnox: %s: %s re-encoded as %s: the %s container cannot hold %s\n",
                         outputName.c_str(), StreamLabel(in).c_str(), conversion->Target(),
                         output.oformat->name, codec);
        } else {
            if (avcodec_parameters_copy(out->codecpar, in.codecpar) < 0) throw std::bad_alloc();
            out->codecpar->codec_tag = 0;  // the new container picks its own
            // The copied stream starts in the input's time base, the one its packets carry.
            out->time_base = in.time_base;
            // Neither re-encoded nor turned: on coded-side-data builds this copies nothing more,
            // because avcodec_parameters_copy above already carried it.
            CopySideData(in, *out, false, false);
        }
        out->disposition = in.disposition;
        CopyStreamTags(in, *out);
        // The input-to-output mapping is recorded only for a stream that was actually added.
        copied.outputIndex[i] = out->index;
        copied.conversions[i] = std::move(conversion);
    }
    return copied;
}

void CopyChapters(const AVFormatContext& input, std::int64_t offset, AVFormatContext& output) {
    for (unsigned i = 0; i < input.nb_chapters; ++i) {
        const AVChapter& in = *input.chapters[i];
        // offset is in AV_TIME_BASE units and is rescaled to each chapter's own time base. For
        // example, an offset of 2,000,000 (two seconds) with a chapter time base of 1/1000 gives a
        // shift of 2000, so a start of 5000 becomes 3000.
        const std::int64_t shift = av_rescale_q(offset, AV_TIME_BASE_Q, in.time_base);
        // The array grows by one per chapter and is stored on output before the chapter itself is
        // allocated, so a failure on either allocation leaves output owning a consistent array.
        auto* chapters = static_cast<AVChapter**>(
            av_realloc_array(output.chapters, output.nb_chapters + 1, sizeof(AVChapter*)));
        if (!chapters) throw std::bad_alloc();
        output.chapters = chapters;
        auto* out = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!out) throw std::bad_alloc();
        out->id = in.id;
        out->time_base = in.time_base;
        out->start = in.start - shift;
        out->end = in.end - shift;
        av_dict_copy(&out->metadata, in.metadata, 0);
        // nb_chapters goes up only once the slot is filled; output owns the chapter from then on.
        output.chapters[output.nb_chapters++] = out;
    }
}

}  // namespace media
}  // namespace harnox
