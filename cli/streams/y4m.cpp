#include "cli/streams/y4m.h"

#include <cstring>
#include <sstream>
#include <vector>

#include "cli/streams/header_text.h"

namespace harnox {
namespace cli {
namespace {

constexpr std::size_t kMaxLineBytes = 64 * 1024;
const char kMagic[] = "YUV4MPEG2";

enum class Sampling { k420, k422 };

constexpr std::uint8_t kNeutralChroma = 128;

bool IsBlank(int c) { return c == '\n' || c == '\r' || c == ' ' || c == '\t'; }

// The chroma plane sizes of an odd-sized 4:2:0 frame: in the stream and in
// the clip.
struct OddChroma {
    explicit OddChroma(const StreamInfo& info)
        : streamWidth((static_cast<std::size_t>(info.width) + 1) / 2),
          streamHeight((static_cast<std::size_t>(info.height) + 1) / 2),
          clipWidth(static_cast<std::size_t>(info.width) / 2),
          clipHeight(static_cast<std::size_t>(info.height) / 2) {}
    std::size_t streamWidth, streamHeight, clipWidth, clipHeight;
};

Sampling ParseColorspace(const std::string& tag) {
    if (tag == "420" || tag == "420jpeg" || tag == "420mpeg2" || tag == "420paldv") {
        return Sampling::k420;
    }
    if (tag == "422") return Sampling::k422;
    throw StreamFault(-1, "Y4M colorspace " + Quote("C" + tag) +
                              " is not supported (harnox reads 8-bit C420, C420jpeg, "
                              "C420mpeg2, C420paldv and C422)");
}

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
    Sampling sampling = Sampling::k420;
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
                sampling = ParseColorspace(token.substr(1));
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
    if (sampling == Sampling::k420) {
        info_.format = options.i420 ? PixelFormat::I420 : PixelFormat::YV12;
    } else {
        info_.format = PixelFormat::YUY2;
    }
    frameBytes_ = CheckFrameSize(width, height, info_.format, options.limits);
    if (sampling == Sampling::k422 && width % 2 != 0) {
        throw StreamFault(-1, "4:2:2 needs an even width, as YUY2 holds whole pixel pairs; the "
                              "header declares " + std::to_string(width) + "x" +
                                  std::to_string(height) + ": crop or pad one column first");
    }
    info_.width = static_cast<std::int32_t>(width);
    info_.height = static_cast<std::int32_t>(height);
    info_.y4mHeader = line;
    info_.leadingBytes = input_.Position();
    info_.bytesPerFrame = frameBytes_ + 6;  // "FRAME\n"
}

std::size_t Y4mReader::StagingBytes() const {
    if (info_.format == PixelFormat::YUY2) return static_cast<std::size_t>(frameBytes_);
    if (info_.width % 2 == 0 && info_.height % 2 == 0) return 0;
    const OddChroma c(info_);
    return 2 * c.streamWidth * c.streamHeight;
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

// Y, then U, then V, each plane whole: 4:2:2 planes one after the other in
// staging, 4:2:0 luma in the frame and chroma there too unless the frame's
// size is odd.
int Y4mReader::SampleRows(const ReadSlot& slot, MutableRows (&runs)[kMaxRuns]) const {
    const FrameIn& frame = slot.frame;
    if (info_.format == PixelFormat::YUY2) {
        runs[0] = {slot.staging, 0, static_cast<std::size_t>(frameBytes_), 1};
        return 1;
    }
    const auto w = static_cast<std::size_t>(info_.width);
    const auto h = static_cast<std::size_t>(info_.height);
    runs[0] = {frame.planes[0].data, frame.planes[0].pitch, w, h};
    if (w % 2 != 0 || h % 2 != 0) {
        runs[1] = {slot.staging, 0, StagingBytes(), 1};
        return 2;
    }
    runs[1] = {frame.planes[1].data, frame.planes[1].pitch, w / 2, h / 2};
    runs[2] = {frame.planes[2].data, frame.planes[2].pitch, w / 2, h / 2};
    return 3;
}

void Y4mReader::Convert(ReadSlot& slot) const {
    if (info_.format == PixelFormat::YUY2) {
        const auto w = static_cast<std::size_t>(info_.width);
        const auto h = static_cast<std::size_t>(info_.height);
        const std::uint8_t* u = slot.staging + w * h;
        const auto wp = static_cast<std::ptrdiff_t>(w);
        convert_.packYuy2(slot.staging, wp, u, u + w / 2 * h, wp / 2, slot.frame.planes[0].data,
                          slot.frame.planes[0].pitch, info_.width, info_.height);
    } else if (info_.width % 2 != 0 || info_.height % 2 != 0) {
        TakeOddChroma(slot);
    }
}

// The stream's chroma planes round the halves up, the clip's round them
// down: the clip takes the top-left part of each plane and the frame's
// properties keep the rest.
void Y4mReader::TakeOddChroma(ReadSlot& slot) const {
    const OddChroma c(info_);
    std::vector<std::uint8_t>& edge = slot.properties.chromaEdge;
    edge.clear();
    const std::uint8_t* stream = slot.staging;
    for (const PlaneMemory<std::uint8_t>& plane : {slot.frame.planes[1], slot.frame.planes[2]}) {
        // A frame one pixel wide has no chroma in the clip at all.
        for (std::size_t r = 0; c.clipWidth > 0 && r < c.clipHeight; ++r) {
            std::memcpy(plane.data + static_cast<std::ptrdiff_t>(r) * plane.pitch,
                        stream + r * c.streamWidth, c.clipWidth);
        }
        if (c.streamWidth > c.clipWidth) {
            for (std::size_t r = 0; r < c.clipHeight; ++r)
                edge.push_back(stream[r * c.streamWidth + c.clipWidth]);
        }
        if (c.streamHeight > c.clipHeight) {
            const std::uint8_t* lastRow = stream + c.clipHeight * c.streamWidth;
            edge.insert(edge.end(), lastRow, lastRow + c.streamWidth);
        }
        stream += c.streamWidth * c.streamHeight;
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
    const auto w = static_cast<std::size_t>(info_.width);
    const auto h = static_cast<std::size_t>(info_.height);
    output_.WriteRows({frame.planes[0].data, frame.planes[0].pitch, w, h});
    if (w % 2 != 0 || h % 2 != 0) {
        WriteOddChroma(frame);
        return;
    }
    output_.WriteRows({frame.planes[1].data, frame.planes[1].pitch, w / 2, h / 2});
    output_.WriteRows({frame.planes[2].data, frame.planes[2].pitch, w / 2, h / 2});
}

// Each chroma plane as the stream lays it out: the clip's part with the
// kept column beside it and the kept row below. A frame that comes without
// them (not read from a Y4M stream) gets neutral chroma there.
void Y4mWriter::WriteOddChroma(const FrameOut& frame) {
    const OddChroma c(info_);
    const std::size_t columnBytes = c.streamWidth > c.clipWidth ? c.clipHeight : 0;
    const std::size_t perPlane = columnBytes + (c.streamHeight > c.clipHeight ? c.streamWidth : 0);
    const std::vector<std::uint8_t>* edge =
        frame.properties ? &frame.properties->chromaEdge : nullptr;
    if (edge && edge->size() != 2 * perPlane) edge = nullptr;
    const PlaneMemory<const std::uint8_t>* planes[] = {&frame.planes[1], &frame.planes[2]};
    for (std::size_t p = 0; p < 2; ++p) {
        const std::uint8_t* kept = edge ? edge->data() + p * perPlane : nullptr;
        for (std::size_t r = 0; r < c.streamHeight; ++r) {
            std::uint8_t* out = output_.Reserve(c.streamWidth);
            std::memset(out, kNeutralChroma, c.streamWidth);
            if (r < c.clipHeight) {
                if (c.clipWidth > 0) {
                    std::memcpy(out,
                                planes[p]->data + static_cast<std::ptrdiff_t>(r) * planes[p]->pitch,
                                c.clipWidth);
                }
                if (kept && columnBytes) out[c.clipWidth] = kept[r];
            } else if (kept) {
                std::memcpy(out, kept + columnBytes, c.streamWidth);
            }
            output_.Commit(c.streamWidth);
        }
    }
}

}  // namespace cli
}  // namespace harnox
