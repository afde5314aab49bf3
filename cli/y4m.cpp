/*
 * Reads and writes YUV4MPEG2 streams. The Y4mReader constructor must run first: it parses the
 * header line, settles the pixel format and frame size, and records the header text and where the
 * frames begin. ReadFrame then checks each FRAME line and reads the frame into the caller's
 * buffers. A 4:2:0 frame goes straight into its planes; a 4:2:2 frame goes through planes_ and is
 * packed into YUY2. Y4mWriter writes the saved header back, then each frame's FRAME line and its
 * planes in Y, U, V order, unpacking YUY2 as it goes.
 */
#include "cli/y4m.h"

#include <sstream>

#include "cli/header_text.h"

namespace harnox {
namespace cli {
namespace {

// This caps the header line and every FRAME line at 64 * 1024 = 65536 bytes.
constexpr std::size_t kMaxLineBytes = 64 * 1024;
const char kMagic[] = "YUV4MPEG2";

enum class Sampling { k420, k422 };

// The tag arrives without its leading 'C'. All four 4:2:0 chroma-siting variants read the same
// way, and any other tag throws.
Sampling ParseColorspace(const std::string& tag) {
    if (tag == "420" || tag == "420jpeg" || tag == "420mpeg2" || tag == "420paldv") {
        return Sampling::k420;
    }
    if (tag == "422") return Sampling::k422;
    throw StreamFault(-1, "Y4M colorspace C" + tag +
                              " is not supported (harnox reads 8-bit C420, C420jpeg, "
                              "C420mpeg2, C420paldv and C422)");
}

// This drops the tag letter, so "W1920" gives 1920. The range of the value is not checked here.
std::int64_t ParseSize(const std::string& token, const char* name) {
    std::optional<std::int64_t> value = ParseInt64(token.substr(1));
    if (!value) throw StreamFault(-1, std::string("damaged ") + name + " tag " + Quote(token));
    return *value;
}

// "F30000:1001" splits at the colon into 30000 and 1001. A token with no colon leaves both values
// empty and throws. The bound checks stop the uint32 casts below from truncating.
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
        // Both parts must be positive to count, so F25:0 and F0:1 also keep the default.
        info.fpsNumerator = static_cast<std::uint32_t>(*num);
        info.fpsDenominator = static_cast<std::uint32_t>(*den);
    }
}

}  // namespace

Y4mReader::Y4mReader(ByteReader& input, const ReaderOptions& options) : input_(input) {
    std::string line;
    // A false return after 64 KiB or more of the line has been read is reported as an over-long
    // line. Any other false return means the stream ended.
    if (!input_.ReadLine(line, kMaxLineBytes)) {
        throw StreamFault(-1, line.size() >= kMaxLineBytes
                                  ? "the Y4M header line is longer than 64 KiB"
                                  : "the stream ends inside the Y4M header line");
    }
    std::istringstream tokens(line);
    std::string token;
    // The >> operator splits on whitespace, so the magic must be the first word, with no other
    // characters attached.
    if (!(tokens >> token) || token != kMagic) {
        throw StreamFault(-1, "not a YUV4MPEG2 stream (starts " + Quote(line) + ")");
    }
    std::int64_t width = -1, height = -1;
    bool haveWidth = false, haveHeight = false;
    // With no C tag, the stream is read as 4:2:0.
    Sampling sampling = Sampling::k420;
    while (tokens >> token) {
        // Extraction never yields an empty token, so token[0] always exists.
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
            default:
                break;  // interlacing, pixel ratio and X tags pass through
        }
    }
    if (!haveWidth || !haveHeight) {
        // If both tags are missing, only the W tag is named.
        throw StreamFault(-1, std::string("the Y4M header has no ") +
                                  (haveWidth ? "H (height)" : "W (width)") + " tag");
    }
    info_.container = Container::Y4M;
    if (sampling == Sampling::k420) {
        // The file always stores Y, U, V in that order. The option only changes which format label
        // the frame carries.
        info_.format = options.i420 ? PixelFormat::I420 : PixelFormat::YV12;
    } else {
        info_.format = PixelFormat::YUY2;
    }
    // CheckFrameSize runs before the evenness checks, so its errors are reported first.
    frameBytes_ = CheckFrameSize(width, height, info_.format, options.limits);
    // For example, a 1921x1080 4:2:0 header throws here, because the chroma planes are read at
    // width / 2 and height / 2.
    if (sampling == Sampling::k420 && (width % 2 != 0 || height % 2 != 0)) {
        throw StreamFault(-1, "4:2:0 needs an even width and height; the header declares " +
                                  std::to_string(width) + "x" + std::to_string(height));
    }
    if (sampling == Sampling::k422 && width % 2 != 0) {
        throw StreamFault(-1, "4:2:2 needs an even width; the header declares " +
                                  std::to_string(width) + "x" + std::to_string(height));
    }
    info_.width = static_cast<std::int32_t>(width);
    info_.height = static_cast<std::int32_t>(height);
    info_.y4mHeader = line;
    info_.leadingBytes = input_.Position();
    // The 6 counts a bare "FRAME\n" line. Frames whose FRAME lines carry tags are longer than
    // this.
    info_.bytesPerFrame = frameBytes_ + 6;  // "FRAME\n"
}

// This returns false only when the stream ends cleanly before a FRAME line. An end partway through
// a frame throws.
bool Y4mReader::ReadFrame(const FrameIn& frame) {
    if (input_.Peek() < 0) return false;
    std::string line;
    const bool complete = input_.ReadLine(line, kMaxLineBytes);
    // A bare "FRAME" or "FRAME" followed by a space and tags passes. "FRAMES" fails.
    const bool frameLine = line.compare(0, 5, "FRAME") == 0 && (line.size() == 5 || line[5] == ' ');
    // An input that stops after "FRA" is reported as truncated rather than damaged.
    const bool prefixOfFrame =
        line.size() < 5 && std::string("FRAME").compare(0, line.size(), line) == 0;
    // A line that reaches the cap is over long, not cut off, so it falls through to the
    // damaged-line error.
    if (!complete && line.size() < kMaxLineBytes && (frameLine || prefixOfFrame)) {
        throw StreamFault(frameIndex_,
                          FrameLabel(frameIndex_) + ": the stream ends inside the FRAME line");
    }
    if (!complete || !frameLine) {
        throw StreamFault(frameIndex_,
                          FrameLabel(frameIndex_) + ": damaged FRAME line " + Quote(line));
    }
    // The kept text includes the leading space after "FRAME", so the writer can append it
    // verbatim.
    if (frame.properties) frame.properties->y4mTags.assign(line, 5, std::string::npos);
    if (info_.format == PixelFormat::YUY2) {
        ReadPacked(frame);
    } else {
        ReadPlanes(frame);
    }
    ++frameIndex_;
    return true;
}

// The done count carries across all planes of one frame, so the message counts bytes of the whole
// frame. For example, if a 4x2 4:2:0 frame ends after one byte of U, done is 8 + 1 = 9.
void Y4mReader::ReadFully(const MutableRows& rows, std::uint64_t& done, std::uint64_t total) {
    std::size_t got = input_.ReadRows(rows);
    done += got;
    if (got < rows.Bytes()) {
        throw StreamFault(frameIndex_, FrameLabel(frameIndex_) + ": the stream ends after " +
                                           std::to_string(done) + " of its " +
                                           std::to_string(total) + " bytes");
    }
}

void Y4mReader::ReadPlanes(const FrameIn& frame) {
    const auto w = static_cast<std::size_t>(info_.width);
    const auto h = static_cast<std::size_t>(info_.height);
    std::uint64_t done = 0;
    // The Y, U and V planes lie back to back in the stream. Each one is read into the pitched rows
    // of its own destination.
    ReadFully({frame.main, frame.pitch, w, h}, done, frameBytes_);
    ReadFully({frame.u, frame.chromaPitch, w / 2, h / 2}, done, frameBytes_);
    ReadFully({frame.v, frame.chromaPitch, w / 2, h / 2}, done, frameBytes_);
}

void Y4mReader::ReadPacked(const FrameIn& frame) {
    const auto w = static_cast<std::size_t>(info_.width);
    const auto h = static_cast<std::size_t>(info_.height);
    // The buffer is sized once, at 2 * w * h: w * h for Y plus w / 2 * h each for U and V. It is
    // then reused for every frame.
    if (planes_.empty()) planes_.resize(2 * w * h);
    std::uint64_t done = 0;
    // The whole frame is read as one unpitched row.
    ReadFully({planes_.data(), 0, planes_.size(), 1}, done, frameBytes_);
    const std::uint8_t* y = planes_.data();
    const std::uint8_t* u = y + w * h;
    const std::uint8_t* v = u + w / 2 * h;
    for (std::size_t r = 0; r < h; ++r) {
        std::uint8_t* out = frame.main + static_cast<std::ptrdiff_t>(r) * frame.pitch;
        const std::uint8_t* yRow = y + r * w;
        const std::uint8_t* uRow = u + r * (w / 2);
        const std::uint8_t* vRow = v + r * (w / 2);
        // With w = 4, each output row becomes Y0 U0 Y1 V0 Y2 U1 Y3 V1.
        for (std::size_t x = 0; x < w / 2; ++x) {
            out[4 * x] = yRow[2 * x];
            out[4 * x + 1] = uRow[x];
            out[4 * x + 2] = yRow[2 * x + 1];
            out[4 * x + 3] = vRow[x];
        }
    }
}

Y4mWriter::Y4mWriter(ByteWriter& output, const StreamInfo& info) : output_(output), info_(info) {
    // The header line goes back out exactly as the reader stored it, with only its newline
    // restored.
    output_.Write(info_.y4mHeader + "\n");
}

void Y4mWriter::WriteFrame(const FrameOut& frame) {
    output_.Write("FRAME", 5);
    if (frame.properties) output_.Write(frame.properties->y4mTags);
    output_.Write("\n", 1);
    const auto w = static_cast<std::size_t>(info_.width);
    const auto h = static_cast<std::size_t>(info_.height);
    if (info_.format == PixelFormat::YUY2) {
        WritePacked(frame);
        return;
    }
    output_.WriteRows({frame.main, frame.pitch, w, h});
    output_.WriteRows({frame.u, frame.chromaPitch, w / 2, h / 2});
    output_.WriteRows({frame.v, frame.chromaPitch, w / 2, h / 2});
}

// All Y rows are written first, then all U rows, then all V rows, which is the stream's plane
// order. Each row is gathered into space from Reserve and then committed.
void Y4mWriter::WritePacked(const FrameOut& frame) {
    const auto w = static_cast<std::size_t>(info_.width);
    const auto h = static_cast<std::size_t>(info_.height);
    // Y, then U, then V, each plane gathered row by row from the packed pixels.
    const struct {
        std::size_t offset, step, count;
    } planes[] = {{0, 2, w}, {1, 4, w / 2}, {3, 4, w / 2}};
    for (const auto& plane : planes) {
        for (std::size_t r = 0; r < h; ++r) {
            const std::uint8_t* in = frame.main + static_cast<std::ptrdiff_t>(r) * frame.pitch;
            std::uint8_t* out = output_.Reserve(plane.count);
            for (std::size_t x = 0; x < plane.count; ++x)
                out[x] = in[plane.offset + x * plane.step];
            output_.Commit(plane.count);
        }
    }
}

}  // namespace cli
}  // namespace harnox
