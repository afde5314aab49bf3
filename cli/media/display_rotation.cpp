#include "cli/media/display_rotation.h"

#include <cstring>

namespace harnox {
namespace media {
namespace {

// The muxers that write a stream's display matrix into the track header.
const char* const kMatrixKeepers[] = {"mp4", "mov", "3gp", "3g2", "ipod", "ismv", "f4v"};

}  // namespace

const std::int32_t* DisplayMatrixOf(const AVStream& stream) {
#if HARNOX_CODED_SIDE_DATA
    const AVPacketSideData* data =
        av_packet_side_data_get(stream.codecpar->coded_side_data, stream.codecpar->nb_coded_side_data,
                                AV_PKT_DATA_DISPLAYMATRIX);
    if (!data || data->size < 9 * sizeof(std::int32_t)) return nullptr;
    return reinterpret_cast<const std::int32_t*>(data->data);
#else
    std::size_t size = 0;
    const std::uint8_t* data = av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!data || size < 9 * sizeof(std::int32_t)) return nullptr;
    return reinterpret_cast<const std::int32_t*>(data);
#endif
}

std::optional<PlaneOrientation> OrientationOf(const std::int32_t* matrix) {
    if (!matrix) return PlaneOrientation{};
    // A shown point (x', y') is (a x + c y, b x + d y) of the stored (x, y),
    // with y downwards. Without a turn by 90 degrees b and c are 0 and the
    // signs of a and d mirror each axis; with one, a and d are 0 and the
    // stored column and row come from the shown row and column, mirrored
    // where b and c are negative.
    const std::int32_t a = matrix[0], b = matrix[1], c = matrix[3], d = matrix[4];
    if (b == 0 && c == 0 && a != 0 && d != 0) return PlaneOrientation{false, a < 0, d < 0};
    if (a == 0 && d == 0 && b != 0 && c != 0) return PlaneOrientation{true, b < 0, c < 0};
    return std::nullopt;
}

bool KeepsDisplayMatrix(const AVOutputFormat& container) {
    for (const char* keeper : kMatrixKeepers)
        if (std::strcmp(container.name, keeper) == 0) return true;
    return false;
}

}  // namespace media
}  // namespace harnox
