#include "cli/streams/y4m.h"

#include <algorithm>
#include <cstring>
#include <sstream>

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

Y4mReader::Y4mReader(ByteReader& input, const ReaderOptions& options) : input_(input) {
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
    // Held from the start, so that a clip too large for memory fails here,
    // before any output exists.
    if (info_.format == PixelFormat::YUY2) {
        planes_ = ByteBuffer(2 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    } else if (width % 2 != 0 || height % 2 != 0) {
        planes_ = ByteBuffer(static_cast<std::size_t>((width + 1) / 2) *
                             static_cast<std::size_t>((height + 1) / 2));
        return;
    }
    // Even-sized 4:2:0 frames lie in the file exactly as a frame holds them,
    // plane after plane with no padding; 4:2:2 planes lie there as packing
    // takes them.
    Map(input_);
}

bool Y4mReader::MapFrame(FrameOut& planes, FrameProperties* properties, MappedSpan& span) {
    const std::uint64_t start = NextInMapping(input_);
    const auto* text = reinterpret_cast<const char*>(mapped_->Data());
    std::uint64_t present = mapped_->Present();
    std::uint64_t at = 0, lineEnd = 0;
    bool complete = false;
    // The FRAME line as ReadLine would take it off the bytes present. A file
    // cut short during the scan reads zeros past its new end, so a scan that
    // reached past it is done again on what is left.
    for (int pass = 0; pass < 2; ++pass) {
        at = start;
        if (at >= present) return false;
        if (IsBlank(text[at])) {
            while (at < present && IsBlank(text[at])) ++at;
            if (at >= present) return false;
            throw StreamFault(frameIndex_,
                              FrameLabel(frameIndex_) + ": blank space before its FRAME line");
        }
        const auto window =
            static_cast<std::size_t>(std::min<std::uint64_t>(present - at, kMaxLineBytes + 1));
        const void* newline = std::memchr(text + at, '\n', window);
        complete = newline != nullptr;
        const std::size_t take =
            complete ? static_cast<std::size_t>(static_cast<const char*>(newline) - (text + at))
                     : std::min<std::size_t>(window, kMaxLineBytes);
        line_.assign(text + at, take);
        lineEnd = at + take + (complete ? 1 : 0);
        const std::uint64_t now = mapped_->Present();
        if (now >= lineEnd) break;
        present = now;
    }
    CheckFrameLine(line_, complete);
    if (properties) properties->y4mTags.assign(line_, 5, std::string::npos);
    TakeMapped(lineEnd, span);
    const auto w = static_cast<std::size_t>(info_.width);
    const auto h = static_cast<std::size_t>(info_.height);
    const std::size_t chromaRows = info_.format == PixelFormat::YUY2 ? h : h / 2;
    planes.main = mapped_->Data() + lineEnd;
    planes.pitch = static_cast<std::ptrdiff_t>(w);
    planes.u = planes.main + w * h;
    planes.v = planes.u + w / 2 * chromaRows;
    planes.chromaPitch = static_cast<std::ptrdiff_t>(w / 2);
    return true;
}

bool Y4mReader::ReadFrame(const FrameIn& frame) {
    if (!ReadFrameBytes(frame, planes_.data())) return false;
    ConvertFrame(frame, planes_.data());
    return true;
}

std::size_t Y4mReader::StagingBytes() const {
    // A mapped input is packed from the mapping: no staging.
    return info_.format == PixelFormat::YUY2 && !Maps() ? static_cast<std::size_t>(frameBytes_) : 0;
}

bool Y4mReader::ReadFrameBytes(const FrameIn& frame, std::uint8_t* staging) {
    if (input_.Peek() < 0) return false;
    if (IsBlank(input_.Peek())) {
        // Blank lines after the last frame, as some tools leave, end the
        // stream like its end does; anywhere else they are damage.
        while (IsBlank(input_.Peek())) input_.Get();
        if (input_.Peek() < 0) return false;
        throw StreamFault(frameIndex_,
                          FrameLabel(frameIndex_) + ": blank space before its FRAME line");
    }
    std::string& line = line_;
    const bool complete = input_.ReadLine(line, kMaxLineBytes);
    CheckFrameLine(line, complete);
    if (frame.properties) frame.properties->y4mTags.assign(line, 5, std::string::npos);
    if (info_.format == PixelFormat::YUY2) {
        std::uint64_t done = 0;
        ReadFully({staging, 0, static_cast<std::size_t>(frameBytes_), 1}, done);
    } else {
        ReadPlanes(frame);
    }
    ++frameIndex_;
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

// Staging holds the planes as the stream does.
void Y4mReader::ConvertFrame(const FrameIn& frame, const std::uint8_t* staging) const {
    if (info_.format != PixelFormat::YUY2) return;
    const auto w = static_cast<std::size_t>(info_.width);
    const auto h = static_cast<std::size_t>(info_.height);
    FrameOut planes;
    planes.main = staging;
    planes.pitch = static_cast<std::ptrdiff_t>(w);
    planes.u = staging + w * h;
    planes.v = planes.u + w / 2 * h;
    planes.chromaPitch = static_cast<std::ptrdiff_t>(w / 2);
    ConvertMapped(planes, frame);
}

void Y4mReader::ConvertMapped(const FrameOut& planes, const FrameIn& frame) const {
    convert_.packYuy2(planes.main, planes.pitch, planes.u, planes.v, planes.chromaPitch,
                      frame.main, frame.pitch, info_.width, info_.height);
}

void Y4mReader::ReadFully(const MutableRows& rows, std::uint64_t& done) {
    std::size_t got = input_.ReadRows(rows);
    done += got;
    if (got < rows.Bytes()) ThrowShort(frameIndex_, done);
}

void Y4mReader::ReadPlanes(const FrameIn& frame) {
    const auto w = static_cast<std::size_t>(info_.width);
    const auto h = static_cast<std::size_t>(info_.height);
    std::uint64_t done = 0;
    ReadFully({frame.main, frame.pitch, w, h}, done);
    if (w % 2 != 0 || h % 2 != 0) {
        ReadOddChroma(frame, done);
        return;
    }
    ReadFully({frame.u, frame.chromaPitch, w / 2, h / 2}, done);
    ReadFully({frame.v, frame.chromaPitch, w / 2, h / 2}, done);
}

// The stream's chroma planes round the halves up, the clip's round them
// down: the clip takes the top-left part of each plane and the frame's
// properties keep the rest.
void Y4mReader::ReadOddChroma(const FrameIn& frame, std::uint64_t& done) {
    const OddChroma c(info_);
    std::vector<std::uint8_t>* edge = frame.properties ? &frame.properties->chromaEdge : nullptr;
    if (edge) edge->clear();
    for (std::uint8_t* plane : {frame.u, frame.v}) {
        ReadFully({planes_.data(), 0, planes_.size(), 1}, done);
        // A frame one pixel wide has no chroma in the clip at all.
        for (std::size_t r = 0; c.clipWidth > 0 && r < c.clipHeight; ++r) {
            std::memcpy(plane + static_cast<std::ptrdiff_t>(r) * frame.chromaPitch,
                        planes_.data() + r * c.streamWidth, c.clipWidth);
        }
        if (!edge) continue;
        if (c.streamWidth > c.clipWidth) {
            for (std::size_t r = 0; r < c.clipHeight; ++r)
                edge->push_back(planes_[r * c.streamWidth + c.clipWidth]);
        }
        if (c.streamHeight > c.clipHeight) {
            const std::uint8_t* lastRow = planes_.data() + c.clipHeight * c.streamWidth;
            edge->insert(edge->end(), lastRow, lastRow + c.streamWidth);
        }
    }
}

Y4mWriter::Y4mWriter(ByteWriter& output, const StreamInfo& info) : output_(output), info_(info) {
    output_.Write(info_.y4mHeader + "\n");
}

void Y4mWriter::WriteFrame(const FrameOut& frame) {
    const std::size_t bytes = StagingBytes();
    if (bytes > 0 && !staging_) staging_ = std::make_unique<ByteBuffer>(bytes);
    if (bytes > 0) StageFrame(frame, staging_->data());
    WriteStaged(frame, bytes > 0 ? staging_->data() : nullptr);
}

std::size_t Y4mWriter::StagingBytes() const {
    return info_.format == PixelFormat::YUY2
               ? 2 * static_cast<std::size_t>(info_.width) * static_cast<std::size_t>(info_.height)
               : 0;
}

// Y, then U, then V, each plane whole.
void Y4mWriter::StageFrame(const FrameOut& frame, std::uint8_t* staging) const {
    if (info_.format != PixelFormat::YUY2) return;
    const auto w = static_cast<std::size_t>(info_.width);
    const auto h = static_cast<std::size_t>(info_.height);
    std::uint8_t* u = staging + w * h;
    const auto wp = static_cast<std::ptrdiff_t>(w);
    convert_.unpackYuy2(frame.main, frame.pitch, staging, wp, u, u + w / 2 * h, wp / 2, info_.width,
                        info_.height);
}

void Y4mWriter::WriteStaged(const FrameOut& frame, const std::uint8_t* staging) {
    output_.Write("FRAME", 5);
    if (frame.properties) output_.Write(frame.properties->y4mTags);
    output_.Write("\n", 1);
    const auto w = static_cast<std::size_t>(info_.width);
    const auto h = static_cast<std::size_t>(info_.height);
    if (info_.format == PixelFormat::YUY2) {
        output_.Write(staging, StagingBytes());
        return;
    }
    output_.WriteRows({frame.main, frame.pitch, w, h});
    if (w % 2 != 0 || h % 2 != 0) {
        WriteOddChroma(frame);
        return;
    }
    output_.WriteRows({frame.u, frame.chromaPitch, w / 2, h / 2});
    output_.WriteRows({frame.v, frame.chromaPitch, w / 2, h / 2});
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
    const std::uint8_t* planes[] = {frame.u, frame.v};
    for (std::size_t p = 0; p < 2; ++p) {
        const std::uint8_t* kept = edge ? edge->data() + p * perPlane : nullptr;
        for (std::size_t r = 0; r < c.streamHeight; ++r) {
            std::uint8_t* out = output_.Reserve(c.streamWidth);
            std::memset(out, kNeutralChroma, c.streamWidth);
            if (r < c.clipHeight) {
                if (c.clipWidth > 0) {
                    std::memcpy(out,
                                planes[p] + static_cast<std::ptrdiff_t>(r) * frame.chromaPitch,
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
