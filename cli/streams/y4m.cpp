#include "cli/streams/y4m.h"

#include <cstring>
#include <sstream>
#include <vector>

#include "cli/streams/header_text.h"
#include "cli/streams/y4m_colour_space.h"

namespace harnox {
namespace cli {
namespace {

constexpr std::size_t kMaxLineBytes = 64 * 1024;
const char kMagic[] = "YUV4MPEG2";

bool IsBlank(int c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; }

std::int64_t ParseSize(const std::string& token, const char* name) {
    std::optional<std::int64_t> value = ParseInt64(token.substr(1));
    if (!value) throw StreamFault(-1, std::string("damaged ") + name + " tag " + Quote(token));
    return *value;
}

void ParseRate(const std::string& token, StreamInfo& info) {
    std::size_t colon = token.find(':');
    std::optional<std::int64_t> num, den;
    if (colon != std::string::npos) {
        num = ParseInt64(token.substr(1, colon - 1));
        den = ParseInt64(token.substr(colon + 1));
    }
    if (!num || !den || *num < 0 || *den < 0 || *num > UINT32_MAX || *den > UINT32_MAX) {
        throw StreamFault(-1, "damaged frame rate tag " + Quote(token));
    }
    // An unknown rate (F0:0) keeps the default; the header goes back as it was.
    if (*num > 0 && *den > 0) {
        info.fpsNumerator = static_cast<std::uint32_t>(*num);
        info.fpsDenominator = static_cast<std::uint32_t>(*den);
    }
}

// The I tag: p progressive, t and b interlaced top or bottom field first,
// m mixed, ? unknown. Any other value says nothing either.
FieldOrder ParseInterlacing(const std::string& token) {
    if (token == "Ip") return FieldOrder::Progressive;
    if (token == "It") return FieldOrder::TopFirst;
    if (token == "Ib") return FieldOrder::BottomFirst;
    if (token == "Im") return FieldOrder::Mixed;
    return FieldOrder::Unknown;
}

}  // namespace

// A plane's size in the stream (subsampled sizes rounded up) and in the
// clip (rounded down), in samples.
struct PlaneSizes {
    PlaneSizes(const StreamInfo& info, int p)
        : streamWidth(info.format.StreamPlaneWidth(p, static_cast<std::size_t>(info.width))),
          streamHeight(info.format.StreamPlaneHeight(p, static_cast<std::size_t>(info.height))),
          clipWidth(info.format.PlaneWidth(p, static_cast<std::size_t>(info.width))),
          clipHeight(info.format.PlaneHeight(p, static_cast<std::size_t>(info.height))) {}
    bool HasEdge() const { return streamWidth != clipWidth || streamHeight != clipHeight; }
    std::size_t streamWidth, streamHeight, clipWidth, clipHeight;
};

Y4mReader::Y4mReader(ByteReader& input, const ReaderOptions& options) : RawFrameReader(input) {
    std::string line;
    if (!input_.ReadLine(line, kMaxLineBytes)) {
        throw StreamFault(-1, line.size() >= kMaxLineBytes
                                  ? "the Y4M header line is longer than 64 KiB"
                                  : "the stream ends inside the Y4M header line");
    }
    std::istringstream tokens(line);
    std::string token;
    if (!(tokens >> token) || token != kMagic) {
        throw StreamFault(-1, "not a YUV4MPEG2 stream (starts " + Quote(line) + ")");
    }
    std::int64_t width = -1, height = -1;
    bool haveWidth = false, haveHeight = false;
    std::string colourSpace = "420";
    while (tokens >> token) {
        switch (token[0]) {
            case 'W':
                width = ParseSize(token, "width");
                haveWidth = true;
                break;
            case 'H':
                height = ParseSize(token, "height");
                haveHeight = true;
                break;
            case 'F':
                ParseRate(token, info_);
                break;
            case 'C':
                colourSpace = token.substr(1);
                break;
            case 'I':
                info_.fieldOrder = ParseInterlacing(token);
                break;
            default:
                break;  // pixel ratio and X tags pass through
        }
    }
    if (!haveWidth || !haveHeight) {
        throw StreamFault(-1, std::string("the Y4M header has no ") +
                                  (haveWidth ? "H (height)" : "W (width)") + " tag");
    }
    info_.container = Container::Y4M;
    info_.format = Y4mColourSpace(colourSpace, options.i420);
    frameBytes_ = CheckFrameSize(width, height, info_.format, options.limits);
    info_.width = static_cast<std::int32_t>(width);
    info_.height = static_cast<std::int32_t>(height);
    info_.y4mHeader = line;
    info_.leadingBytes = input_.Position();
    info_.bytesPerFrame = frameBytes_ + 6;  // "FRAME\n"
}

// The planes whose stream size exceeds the clip's, one after the other.
std::size_t Y4mReader::StagingBytes() const {
    std::size_t bytes = 0;
    for (int p = 0; p < info_.format.PlaneCount(); ++p) {
        const PlaneSizes sizes(info_, p);
        if (sizes.HasEdge()) bytes += info_.format.RowBytes(sizes.streamWidth) * sizes.streamHeight;
    }
    return bytes;
}

bool Y4mReader::TakeHeader(FrameProperties& properties) {
    if (input_.Peek() < 0) return false;
    if (IsBlank(input_.Peek())) {
        // Blank lines after the last frame, as some tools leave, end the
        // stream like its end does; anywhere else they are damage.
        while (IsBlank(input_.Peek())) input_.Get();
        if (input_.Peek() < 0) return false;
        throw StreamFault(frameIndex_,
                          FrameLabel(frameIndex_) + ": blank space before its FRAME line");
    }
    const bool complete = input_.ReadLine(line_, kMaxLineBytes);
    CheckFrameLine(line_, complete);
    properties.y4mTags.assign(line_, 5, std::string::npos);
    return true;
}

void Y4mReader::CheckFrameLine(const std::string& line, bool complete) const {
    const bool frameLine = line.compare(0, 5, "FRAME") == 0 && (line.size() == 5 || line[5] == ' ');
    const bool prefixOfFrame =
        line.size() < 5 && std::string("FRAME").compare(0, line.size(), line) == 0;
    if (!complete && line.size() < kMaxLineBytes && (frameLine || prefixOfFrame)) {
        throw StreamFault(frameIndex_,
                          FrameLabel(frameIndex_) + ": the stream ends inside the FRAME line");
    }
    if (!complete || !frameLine) {
        throw StreamFault(frameIndex_,
                          FrameLabel(frameIndex_) + ": damaged FRAME line " + Quote(line));
    }
}

// Y, U, V (, A), each plane whole: straight into the frame, or into staging
// where the stream's plane is larger than the clip's.
int Y4mReader::SampleRows(const ReadSlot& slot, MutableRows (&runs)[kMaxRuns]) const {
    std::uint8_t* staging = slot.staging;
    const PixelFormat format = info_.format;
    for (int p = 0; p < format.PlaneCount(); ++p) {
        const PlaneSizes sizes(info_, p);
        if (sizes.HasEdge()) {
            const std::size_t bytes = format.RowBytes(sizes.streamWidth) * sizes.streamHeight;
            runs[p] = {staging, 0, bytes, 1};
            staging += bytes;
        } else {
            runs[p] = {slot.frame.planes[p].data, slot.frame.planes[p].pitch,
                       format.RowBytes(sizes.clipWidth), sizes.clipHeight};
        }
    }
    return format.PlaneCount();
}

void Y4mReader::Convert(ReadSlot& slot) const {
    if (StagingBytes() != 0) TakeEdges(slot);
}

// The stream's subsampled planes round their sizes up, the clip's round them
// down: the clip takes the top-left part of each plane and the frame's
// properties keep the rest.
void Y4mReader::TakeEdges(ReadSlot& slot) const {
    std::vector<std::uint8_t>& edge = slot.properties.chromaEdge;
    edge.clear();
    const std::uint8_t* stream = slot.staging;
    const std::size_t sample = static_cast<std::size_t>(info_.format.SampleBytes());
    for (int p = 0; p < info_.format.PlaneCount(); ++p) {
        const PlaneSizes c(info_, p);
        if (!c.HasEdge()) continue;
        const PlaneMemory<std::uint8_t>& plane = slot.frame.planes[p];
        const std::size_t streamRow = c.streamWidth * sample;
        // A frame narrower than the subsampling has no such plane in the clip.
        for (std::size_t r = 0; c.clipWidth > 0 && r < c.clipHeight; ++r) {
            std::memcpy(plane.data + static_cast<std::ptrdiff_t>(r) * plane.pitch,
                        stream + r * streamRow, c.clipWidth * sample);
        }
        if (c.streamWidth > c.clipWidth) {
            for (std::size_t r = 0; r < c.clipHeight; ++r) {
                const std::uint8_t* last = stream + r * streamRow + c.clipWidth * sample;
                edge.insert(edge.end(), last, last + sample);
            }
        }
        if (c.streamHeight > c.clipHeight) {
            const std::uint8_t* lastRow = stream + c.clipHeight * streamRow;
            edge.insert(edge.end(), lastRow, lastRow + streamRow);
        }
        stream += streamRow * c.streamHeight;
    }
}

Y4mWriter::Y4mWriter(ByteWriter& output, const StreamInfo& info) : output_(output), info_(info) {
    output_.Write(info_.y4mHeader + "\n");
}

std::size_t Y4mWriter::StagingBytes() const {
    return info_.format == PixelFormat::YUY2
               ? 2 * static_cast<std::size_t>(info_.width) * static_cast<std::size_t>(info_.height)
               : 0;
}

// Y, then U, then V, each plane whole.
void Y4mWriter::Stage(WriteSlot& slot) const {
    if (info_.format != PixelFormat::YUY2) return;
    const auto w = static_cast<std::size_t>(info_.width);
    const auto h = static_cast<std::size_t>(info_.height);
    std::uint8_t* u = slot.staging + w * h;
    const auto wp = static_cast<std::ptrdiff_t>(w);
    convert_.unpackYuy2(slot.frame.planes[0].data, slot.frame.planes[0].pitch, slot.staging, wp, u, u + w / 2 * h,
                        wp / 2, info_.width, info_.height);
    slot.staged = true;
}

void Y4mWriter::Emit(const WriteSlot& slot) {
    const FrameOut& frame = slot.frame;
    output_.Write("FRAME", 5);
    if (frame.properties) output_.Write(frame.properties->y4mTags);
    output_.Write("\n", 1);
    if (slot.staged) {
        output_.Write(slot.staging, StagingBytes());
        return;
    }
    const PixelFormat format = info_.format;
    const std::vector<std::uint8_t>* edge =
        frame.properties ? &frame.properties->chromaEdge : nullptr;
    if (edge && edge->size() != EdgeBytes()) edge = nullptr;
    const std::uint8_t* kept = edge ? edge->data() : nullptr;
    for (int p = 0; p < format.PlaneCount(); ++p) {
        const PlaneSizes sizes(info_, p);
        if (sizes.HasEdge()) {
            kept = WriteWithEdge(frame.planes[p], sizes, format.Plane(p).role, kept);
        } else {
            output_.WriteRows({frame.planes[p].data, frame.planes[p].pitch,
                               format.RowBytes(sizes.clipWidth), sizes.clipHeight});
        }
    }
}

// The bytes of the edges that the frame's properties keep for the stream.
std::size_t Y4mWriter::EdgeBytes() const {
    return info_.format.EdgeBytes(static_cast<std::size_t>(info_.width),
                                  static_cast<std::size_t>(info_.height));
}

// A plane as the stream lays it out: the clip's part with the kept column
// beside it and the kept row below, taken from kept (which moves past them).
// A frame that comes without them (not read from a Y4M stream) gets neutral
// chroma there.
const std::uint8_t* Y4mWriter::WriteWithEdge(const PlaneMemory<const std::uint8_t>& plane,
                                             const PlaneSizes& c, PlaneRole role,
                                             const std::uint8_t* kept) {
    const PixelFormat format = info_.format;
    const std::size_t sample = static_cast<std::size_t>(format.SampleBytes());
    const std::size_t streamRow = c.streamWidth * sample;
    const std::size_t column = c.streamWidth > c.clipWidth ? c.clipHeight * sample : 0;
    const std::uint32_t neutral = role == PlaneRole::A ? (1u << format.bits) - 1
                                                       : 1u << (format.bits - 1);
    for (std::size_t r = 0; r < c.streamHeight; ++r) {
        std::uint8_t* out = output_.Reserve(streamRow);
        for (std::size_t x = 0; x < c.streamWidth; ++x) {
            out[x * sample] = static_cast<std::uint8_t>(neutral);
            if (sample == 2) out[x * sample + 1] = static_cast<std::uint8_t>(neutral >> 8);
        }
        if (r < c.clipHeight) {
            if (c.clipWidth > 0) {
                std::memcpy(out, plane.data + static_cast<std::ptrdiff_t>(r) * plane.pitch,
                            c.clipWidth * sample);
            }
            if (kept && column) std::memcpy(out + c.clipWidth * sample, kept + r * sample, sample);
        } else if (kept) {
            std::memcpy(out, kept + column, streamRow);
        }
        output_.Commit(streamRow);
    }
    if (!kept) return nullptr;
    return kept + column + (c.streamHeight > c.clipHeight ? streamRow : 0);
}

}  // namespace cli
}  // namespace harnox
