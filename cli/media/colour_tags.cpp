#include "cli/media/colour_tags.h"

#include <cstring>
#include <type_traits>

namespace harnox {
namespace media {
namespace {

// field as the integer it holds, before anything reads it as its enum.
template <typename Tag>
int StoredValue(const Tag& field) {
    static_assert(sizeof(Tag) == sizeof(int), "FFmpeg's tags are stored as int");
    int value;
    std::memcpy(&value, &field, sizeof value);
    return value;
}

// Keeps field when it lies below count and known() names it; otherwise sets
// it to unspecified.
template <typename Tag>
void KeepIfKnown(Tag& field, int count, bool (*known)(Tag), Tag unspecified) {
    const int value = StoredValue(field);
    if (value < 0 || value >= count || !known(static_cast<Tag>(value))) field = unspecified;
}

}  // namespace

void ForgetUnknownColourTags(AVCodecParameters& par) {
    KeepIfKnown(par.color_range, AVCOL_RANGE_NB,
                +[](AVColorRange t) { return av_color_range_name(t) != nullptr; },
                AVCOL_RANGE_UNSPECIFIED);
    KeepIfKnown(par.color_primaries, AVCOL_PRI_NB,
                +[](AVColorPrimaries t) { return av_color_primaries_name(t) != nullptr; },
                AVCOL_PRI_UNSPECIFIED);
    KeepIfKnown(par.color_trc, AVCOL_TRC_NB,
                +[](AVColorTransferCharacteristic t) { return av_color_transfer_name(t) != nullptr; },
                AVCOL_TRC_UNSPECIFIED);
    KeepIfKnown(par.color_space, AVCOL_SPC_NB,
                +[](AVColorSpace t) { return av_color_space_name(t) != nullptr; },
                AVCOL_SPC_UNSPECIFIED);
    KeepIfKnown(par.chroma_location, AVCHROMA_LOC_NB,
                +[](AVChromaLocation t) { return av_chroma_location_name(t) != nullptr; },
                AVCHROMA_LOC_UNSPECIFIED);
    KeepIfKnown(par.field_order, AV_FIELD_BB + 1, +[](AVFieldOrder) { return true; },
                AV_FIELD_UNKNOWN);
}

}  // namespace media
}  // namespace harnox
